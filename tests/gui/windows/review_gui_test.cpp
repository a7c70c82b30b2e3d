// The review window over real files: what it says a run will do, and the
// run afterwards doing exactly that; how it follows the rules and the list;
// sorting, the filter, the search, a double click, the CSV export read back
// by Python's csv module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/mp3_tag_engine.h"
#include "core/review.h"
#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "support/mutagen_reader.h"
#include "support/tag_fixtures.h"
#include "widgets/image_list_box.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/radio_group.h"
#include "widgets/text_edit.h"
#include "windows/UF_Main.h"
#include "windows/UF_Review.h"
#include "windows/UF_Util_MP3.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::ClickOption;
using test_support::DropPaths;
using test_support::Frame;
using test_support::Lines;
using test_support::ProgramWindows;
using test_support::Tag;
using test_support::ToolResult;
using test_support::TypeInto;
using Texts = std::vector<std::string>;

std::string Latin1Frame(const std::string& id, const std::string& latin1) { return Frame(id, "\0"s + latin1); }

// A UTF-16 text frame for UTF-8 `text`.
std::string Utf16Frame(const std::string& id, const std::string& text) {
  const QString q = QString::fromUtf8(text);
  std::string content = "\x01\xFF\xFE"s;
  for (QChar c : q) {
    content += static_cast<char>(c.unicode() & 0xFF);
    content += static_cast<char>(c.unicode() >> 8);
  }
  return Frame(id, content);
}

class ReviewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    p_.Create();
    p_.ShowAndActivate();
    for (RadioGroup* g : {F_Main->RGP_Nom_Titre, F_Main->RGP_Nom_Artiste, F_Main->RGP_Nom_Album,
                          F_Main->RGP_Nom_Comment, F_Main->RGP_Nom_Date, F_Main->RGP_Nom_Track, F_Main->RGP_Nom_Genre,
                          F_Main->RGP_Nom_Category, F_Main->RGP_Tag})
      ClickOption(g, 0);
  }

  std::string P(const std::string& relative) const { return p_.Dir().Path(relative); }
  std::string Make(const std::string& relative, const std::string& frames) {
    return p_.Dir().WriteFile(relative, (frames.empty() ? "" : Tag(frames)) + test_support::MpegAudio(4, 9));
  }

  // Opens the review as the user does, by Ctrl+R in the main window, and
  // waits until every row is planned.
  TF_Review* OpenReview() {
    QTest::keyClick(F_Main, Qt::Key_R, Qt::ControlModifier);
    TF_Review* r = F_Main->Review();
    EXPECT_NE(r, nullptr);
    if (r) WaitFilled(r);
    return r;
  }
  static void WaitFilled(TF_Review* r) {
    EXPECT_TRUE(QTest::qWaitFor([r] { return r->Filled(); }, 10000));
  }

  static QString Cell(TF_Review* r, int row, int column, int role = Qt::DisplayRole) {
    return r->STG_Review->model()->index(row, column).data(role).toString();
  }
  static int Rows(TF_Review* r) { return r->STG_Review->model()->rowCount(); }
  static int FieldColumn(review::Field f) { return review::kColumnFirstField + f; }
  // The file names of the table's rows, top to bottom.
  static Texts Names(TF_Review* r) {
    Texts names;
    for (int i = 0; i < Rows(r); ++i)
      names.push_back(fs::path(Cell(r, i, review::kColumnFile).toStdString()).filename());
    return names;
  }
  static void ClickHeader(TF_Review* r, int column) {
    QHeaderView* h = r->STG_Review->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
  }

  ProgramWindows p_;
};

// The fixture library (files tagged by mutagen, kid3-cli, eyeD3, id3v2 and
// by hand, in Cyrillic, Japanese and Latin-1 folders), a file already tagged
// as the rules tag it, a file gone since it was listed and a file that has
// become a folder. The review lists every one with the run's decision; the
// run then writes exactly the files it named, with the values it showed.
TEST_F(ReviewWindow, TheRunWritesExactlyWhatTheReviewShowed) {
  const std::string audio = p_.Dir().WriteFile("source/audio.bin", test_support::MpegAudio(40, 5));
  const std::string cover = p_.Dir().WriteFile("source/cover.jpg", "\xFF\xD8\xFF\xE0"s + std::string(500, 'c'));
  const ToolResult made = test_support::RunFixtureTool({"library", P("Library"), audio, cover});
  ASSERT_EQ(made.status, 0) << made.output;
  Make("Library/Already/Done.mp3", Latin1Frame("TIT2", "Done") + Latin1Frame("TPE1", "Already") +
                                       Latin1Frame("TALB", "Already") + Latin1Frame("TRCK", "1"));
  const std::string gone = Make("Library/Zzz/gone.mp3", Latin1Frame("TIT2", "x"));
  const std::string folder = Make("Library/Zzz/now a folder.mp3", "");

  ClickOption(F_Main->RGP_Nom_Titre, 1);
  ClickOption(F_Main->RGP_Nom_Artiste, 1);
  ClickOption(F_Main->RGP_Nom_Album, 1);
  ClickOption(F_Main->RGP_Nom_Track, 1);
  ClickOption(F_Main->RGP_Tag, 1);
  DropPaths(F_Main->LBX_File->viewport(), {P("Library")});
  ASSERT_EQ(F_Main->Files.size(), 10u);
  fs::remove(gone);
  fs::remove(folder);
  fs::create_directories(folder);
  const std::string selectedTitle = F_Util_MP3->TagTitle;

  TF_Review* r = OpenReview();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(Rows(r), 10);
  std::map<std::string, std::string> bytesBefore;
  const review::Review& rows = r->Rows();
  int written = 0;
  for (int i = 0; i < 10; ++i) {
    const std::string path = F_Main->Files[static_cast<std::size_t>(i)].FullPath;
    SCOPED_TRACE(path);
    if (fs::is_regular_file(path)) bytesBefore[path] = p_.Dir().ReadFile(path);
    // Every file of the list, in list order.
    EXPECT_EQ(Cell(r, i, review::kColumnPosition).toInt(), i + 1);
    EXPECT_EQ(Cell(r, i, review::kColumnFile, Qt::ToolTipRole).toStdString(), path);
    EXPECT_EQ(Cell(r, i, review::kColumnFile).toStdString(), path.substr(P("Library/").size()));
    const std::string decision = Cell(r, i, review::kColumnDecision).toStdString();
    const std::string name = fs::path(path).filename();
    if (path == gone) {
      EXPECT_EQ(decision, "cannot be read: " + batch::ReadProblemText(batch::ReadProblem::Missing));
    } else if (path == folder) {
      EXPECT_EQ(decision, "cannot be read: " + batch::ReadProblemText(batch::ReadProblem::NotAFile));
    } else if (name == "Done.mp3") {
      EXPECT_EQ(decision, "skipped: already tagged");
      for (std::size_t f = 0; f < review::kFieldCount; ++f)
        EXPECT_FALSE(
            r->STG_Review->model()->index(i, FieldColumn(review::Field(f))).data(TF_Review::kChangesRole).toBool());
    } else {
      ++written;
      EXPECT_EQ(decision, "will be written");
      // The title becomes the file's name; the cell shows both values,
      // marked by more than its colour.
      const int title = FieldColumn(review::Title);
      const QString stem = QString::fromStdString(fs::path(path).stem());
      EXPECT_TRUE(Cell(r, i, title).endsWith(QString(" \u2192 ") + stem)) << Cell(r, i, title).toStdString();
      EXPECT_TRUE(r->STG_Review->model()->index(i, title).data(Qt::FontRole).value<QFont>().bold());
      EXPECT_TRUE(Cell(r, i, title, Qt::AccessibleTextRole).startsWith("Title changes from"));
      EXPECT_TRUE(r->STG_Review->model()->index(i, title).data(TF_Review::kChangesRole).toBool());
      // The category stays what it was: plain, and said so.
      const int category = FieldColumn(review::Category);
      EXPECT_FALSE(r->STG_Review->model()->index(i, category).data(Qt::FontRole).value<QFont>().bold());
      EXPECT_TRUE(Cell(r, i, category, Qt::AccessibleTextRole).endsWith(", no change"));
      EXPECT_EQ(Cell(r, i, category).toStdString(), rows.Current(static_cast<std::size_t>(i), review::Category));
    }
  }
  EXPECT_EQ(written, 7);
  EXPECT_EQ(r->LBL_Counts->text().toStdString(),
            "10 files: 7 will be written (7 with values that change), 1 already tagged, 2 cannot be read");
  EXPECT_TRUE(r->LBL_Field_Counts->text().startsWith("Fields that change: Title on 7 files, Artist on "));
  // The review read with an engine of its own: the frame list window and
  // the preview still hold the file selected in the list.
  EXPECT_EQ(F_Util_MP3->TagTitle, selectedTitle);

  // Now the run, over the same list with the same rules.
  std::vector<std::vector<std::string>> promised(10);
  for (std::size_t i = 0; i < 10; ++i)
    for (std::size_t f = 0; f < review::kFieldCount; ++f) promised[i].emplace_back(rows.New(i, f));
  std::vector<review::Decision> decisions;
  for (std::size_t i = 0; i < 10; ++i) decisions.push_back(rows.DecisionOf(i));
  QTest::mouseClick(F_Main->BTN_Start, Qt::LeftButton);
  Mp3TagEngine reader;
  for (std::size_t i = 0; i < 10; ++i) {
    const std::string path = F_Main->Files[i].FullPath;
    SCOPED_TRACE(path);
    const std::string item = F_Main->LBX_File->Item(static_cast<int>(i));
    if (decisions[i] != review::Decision::Write) {
      EXPECT_NE(item.substr(item.size() - 2), "|1");
      if (fs::is_regular_file(path))
        EXPECT_TRUE(p_.Dir().ReadFile(path) == bytesBefore[path]) << "written, though the review said not";
      else
        EXPECT_FALSE(bytesBefore.count(path));
      continue;
    }
    EXPECT_EQ(item.substr(item.size() - 2), "|1");
    reader.ReadTag(path);
    const CurrentTags c = CurrentTagsOf(reader);
    EXPECT_EQ((std::vector<std::string>{c.TagTitle, c.TagArtist, c.TagAlbum, c.TagComment, c.TagYear, c.TagTrack,
                                        c.TagGenre, c.TagCategory}),
              promised[i]);
    // And as an outside reader sees it (the comment aside: some of these
    // files carry a second, described comment frame).
    const auto& v = promised[i];
    Texts args = test_support::CheckArgs(path, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    args.erase(
        std::remove_if(args.begin(), args.end(), [](const std::string& a) { return a.rfind("comment=", 0) == 0; }),
        args.end());
    const ToolResult checked = test_support::RunMutagenTool(args);
    EXPECT_EQ(checked.status, 0) << checked.output;
  }

  // The run rewrote the files: the review reads them again, and finds
  // nothing left to write.
  WaitFilled(r);
  EXPECT_EQ(r->LBL_Counts->text().toStdString(), "10 files: 0 will be written, 8 already tagged, 2 cannot be read");
  EXPECT_EQ(r->LBL_Field_Counts->text(), "No field changes.");
}

TEST_F(ReviewWindow, FollowsTheRulesAndTheList) {
  const std::string a = Make("Lib/Band/01 Kites.mp3", Latin1Frame("TIT2", "Kites"));
  const std::string b = Make("Lib/Band/02 Rain.mp3", "");
  DropPaths(F_Main->LBX_File->viewport(), {a, b});
  // The list's context menu offers the review, beside the undo.
  ASSERT_TRUE(F_Main->LBX_File->actions().contains(F_Main->ACT_Review));
  EXPECT_EQ(F_Main->ACT_Review->text(), "Review the changes ...");
  EXPECT_EQ(F_Main->ACT_Review->shortcut(), QKeySequence("Ctrl+R"));
  F_Main->ACT_Review->trigger();
  TF_Review* r = F_Main->Review();
  ASSERT_NE(r, nullptr);
  // It opens at once with every file listed; the tags follow.
  EXPECT_EQ(Rows(r), 2);
  EXPECT_EQ(r->Rows().Planned(), 0u);
  WaitFilled(r);
  EXPECT_EQ(r->LBL_Counts->text().toStdString(),
            "2 files: 2 will be written (0 with values that change), 0 already tagged, 0 cannot be read");

  // A custom title, typed: every row follows at each keystroke.
  ClickOption(F_Main->RGP_Nom_Titre, 2);
  TypeInto(F_Main->EDT_Nom_Titre_Text, "Wind, \"live\"");
  WaitFilled(r);
  EXPECT_EQ(r->Rows().New(0, review::Title), "Wind, \"live\"");
  EXPECT_EQ(Cell(r, 1, FieldColumn(review::Title)), QString("(empty) \u2192 Wind, \"live\""));
  // The date edit has no change handler in the main window; the run takes
  // its value all the same, and so does the review.
  ClickOption(F_Main->RGP_Nom_Date, 1);
  TypeInto(F_Main->EDT_Nom_Date, "1999");
  WaitFilled(r);
  EXPECT_EQ(r->Rows().New(1, review::Date), "1999");
  ClickOption(F_Main->RGP_Tag, 1);  // skip mode: both still change
  WaitFilled(r);
  EXPECT_EQ(r->Rows().GetCounts().changing, 2u);

  // The list grows by a drop, and empties.
  const std::string c = Make("Lib/Other/03 Sun.mp3", "");
  DropPaths(F_Main->LBX_File->viewport(), {c});
  WaitFilled(r);
  ASSERT_EQ(Rows(r), 3);
  EXPECT_EQ(Cell(r, 2, review::kColumnFile, Qt::ToolTipRole).toStdString(), c);
  EXPECT_EQ(Cell(r, 2, review::kColumnFile).toStdString(), "Other/03 Sun.mp3");
  EXPECT_EQ(r->STG_Review->model()->headerData(review::kColumnFile, Qt::Horizontal).toString().toStdString(),
            "File, in " + P("Lib/"));
  QTest::mouseClick(F_Main->BTN_Clear_Liste, Qt::LeftButton);
  WaitFilled(r);
  EXPECT_EQ(Rows(r), 0);
  EXPECT_EQ(r->LBL_Counts->text().toStdString(), "0 files: 0 will be written, 0 already tagged, 0 cannot be read");

  // Ctrl+R again brings the same window forward; closing the main window
  // closes it.
  QTest::keyClick(F_Main, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(F_Main->Review(), r);
  p_.Close();
  EXPECT_TRUE(QTest::qWaitFor([] { return F_Main->Review() == nullptr; }, 5000));
}

// The link sits in the gap left of "start", clear of every control the
// layout places, and opens the review.
TEST_F(ReviewWindow, TheLinkBesideStart) {
  LinkLabel* link = F_Main->LBL_Review;
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->isVisible());
  EXPECT_EQ(link->text(), "review");
  const QRect at = link->geometry();
  EXPECT_LE(at.right(), F_Main->BTN_Start->geometry().left() - 1);
  EXPECT_GE(at.left(), F_Main->RGP_Tag->geometry().left());
  EXPECT_GT(at.top(), F_Main->RGP_Tag->geometry().bottom());
  for (QWidget* w : F_Main->PNL_Global->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w == link || !w->isVisible()) continue;
    EXPECT_FALSE(w->geometry().intersects(at)) << w->metaObject()->className();
  }
  QTest::mouseClick(link, Qt::LeftButton);
  ASSERT_NE(F_Main->Review(), nullptr);
  WaitFilled(F_Main->Review());
}

TEST_F(ReviewWindow, SortsFiltersAndSearches) {
  Make("Lib/x/Track 10.mp3", Latin1Frame("TIT2", "Track 10") + Latin1Frame("TPE1", "b"));
  Make("Lib/x/Track 2.mp3", Latin1Frame("TIT2", "Zwei") + Latin1Frame("TPE1", "C"));
  Make("Lib/Ёлка/песня.mp3", Utf16Frame("TIT2", "песня") + Latin1Frame("TPE1", "a"));
  Make("Lib/x/Track 1.mp3", Latin1Frame("TIT2", "Eins") + Latin1Frame("TPE1", "B"));
  ClickOption(F_Main->RGP_Nom_Titre, 1);
  ClickOption(F_Main->RGP_Tag, 1);
  DropPaths(F_Main->LBX_File->viewport(), {P("Lib")});
  Texts listed;
  for (const TListe_File& f : F_Main->Files) listed.push_back(fs::path(f.FullPath).filename());
  TF_Review* r = OpenReview();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Names(r), listed);

  ClickHeader(r, review::kColumnFile);
  EXPECT_EQ(Names(r), (Texts{"Track 1.mp3", "Track 2.mp3", "Track 10.mp3", "песня.mp3"}));
  ClickHeader(r, review::kColumnFile);
  EXPECT_EQ(Names(r), (Texts{"песня.mp3", "Track 10.mp3", "Track 2.mp3", "Track 1.mp3"}));
  // By the artist, letter case ignored (ties in the order of the bytes).
  ClickHeader(r, FieldColumn(review::Artist));
  EXPECT_EQ(Names(r), (Texts{"песня.mp3", "Track 1.mp3", "Track 10.mp3", "Track 2.mp3"}));

  // Only the files that change: "Track 10" and "песня" already are titled
  // by their names.
  QTest::mouseClick(r->CHK_Only_Changes, Qt::LeftButton, {}, QPoint(4, r->CHK_Only_Changes->height() / 2));
  EXPECT_EQ(Names(r), (Texts{"Track 1.mp3", "Track 2.mp3"}));
  QTest::mouseClick(r->CHK_Only_Changes, Qt::LeftButton, {}, QPoint(4, r->CHK_Only_Changes->height() / 2));
  ASSERT_EQ(Rows(r), 4);

  // The search on the path, letter case ignored, in any script.
  test_support::TypeText(r->EDT_Search, "ЁЛКА");
  EXPECT_EQ(Names(r), (Texts{"песня.mp3"}));
  r->EDT_Search->clear();
  test_support::TypeText(r->EDT_Search, "track 1");
  EXPECT_EQ(Names(r), (Texts{"Track 1.mp3", "Track 10.mp3"}));
  EXPECT_EQ(r->LBL_Progress->text(), "Every file read. Shown: 2 files.");
}

// A double click (or Enter) on a row selects its file in the main list and
// shows it in the preview.
TEST_F(ReviewWindow, ActivatingARowSelectsTheFileInTheList) {
  for (const char* name : {"a", "b", "c"}) Make("Lib/"s + name + ".mp3", Latin1Frame("TIT2", "Title "s + name));
  DropPaths(F_Main->LBX_File->viewport(), {P("Lib")});
  TF_Review* r = OpenReview();
  ASSERT_NE(r, nullptr);
  ClickHeader(r, review::kColumnFile);
  ClickHeader(r, review::kColumnFile);  // c, b, a
  const QModelIndex first = r->STG_Review->model()->index(0, review::kColumnDecision);
  // As the window system delivers one: a press and release, then the
  // double click.
  const QPoint at = r->STG_Review->visualRect(first).center();
  QTest::mouseClick(r->STG_Review->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(r->STG_Review->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(F_Main->LBX_File->ItemIndex(), 2);
  EXPECT_EQ(F_Main->LBL_Titre->text(), "Title : Title c");

  r->STG_Review->setCurrentIndex(r->STG_Review->model()->index(1, review::kColumnFile));
  QTest::keyClick(r->STG_Review, Qt::Key_Return);
  EXPECT_EQ(F_Main->LBX_File->ItemIndex(), 1);
  EXPECT_EQ(F_Main->LBL_Titre->text(), "Title : Title b");
}

// The export writes the table as shown, and Python's csv module reads every
// value back as it was: commas, quotes, line breaks, Cyrillic, Japanese.
TEST_F(ReviewWindow, ExportsTheTableAsCsv) {
  const std::string comma =
      Make("Lib/Ünïcödé, \"quoted\"/01.mp3", Latin1Frame("TIT2", "a, b") + Latin1Frame("TPE1", "say \"hi\"") +
                                                 Latin1Frame("COMM", "eng\0two\r\nlines\nhere"s));
  const std::string cjk =
      Make("Lib/日本/夜空.mp3", Utf16Frame("TIT2", "夜空ノムコウ") + Utf16Frame("TALB", "Шамора, \"x\""));
  ClickOption(F_Main->RGP_Nom_Artiste, 1);
  ClickOption(F_Main->RGP_Tag, 1);
  DropPaths(F_Main->LBX_File->viewport(), {comma, cjk});
  TF_Review* r = OpenReview();
  ASSERT_NE(r, nullptr);

  // Cancelled: nothing is written.
  QTest::mouseClick(r->BTN_Export, Qt::LeftButton);
  ASSERT_EQ(p_.saveSuggestions.size(), 1u);
  const std::string out = P("out/review.csv");
  fs::create_directories(P("out"));
  p_.saveAnswers.push_back(out);
  ClickHeader(r, review::kColumnPosition);  // descending: 夜空 first
  QTest::mouseClick(r->BTN_Export, Qt::LeftButton);
  ASSERT_TRUE(fs::exists(out));

  const ToolResult read = test_support::RunCsvTool({"rows", out});
  ASSERT_EQ(read.status, 0) << read.output;
  const Texts lines = Lines(read.output);
  ASSERT_EQ(lines.size(), 3u) << read.output;
  auto fields = [](const std::string& line) {
    Texts out;
    std::istringstream in(line);
    for (std::string hex; in >> hex;) {
      std::string bytes;
      if (hex != "-")
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
          bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      out.push_back(bytes);
    }
    return out;
  };
  const Texts header = fields(lines[0]);
  ASSERT_EQ(header.size(), 19u);
  EXPECT_EQ(header[0], "#");
  EXPECT_EQ(header[1], "File");
  EXPECT_EQ(header[2], "Decision");
  EXPECT_EQ(header[3], "Title");
  EXPECT_EQ(header[4], "New title");
  EXPECT_EQ(header[18], "New category");
  const Texts first = fields(lines[1]);
  const Texts second = fields(lines[2]);
  ASSERT_EQ(first.size(), 19u);
  ASSERT_EQ(second.size(), 19u);
  EXPECT_EQ(first[0], "2");
  EXPECT_EQ(first[1], cjk);
  EXPECT_EQ(first[2], "will be written");
  EXPECT_EQ(first[3], "夜空ノムコウ");
  EXPECT_EQ(first[6], "日本");           // the new artist
  EXPECT_EQ(first[7], "Шамора, \"x\"");  // the album, kept
  EXPECT_EQ(first[8], "Шамора, \"x\"");
  EXPECT_EQ(second[0], "1");
  EXPECT_EQ(second[1], comma);
  EXPECT_EQ(second[3], "a, b");
  EXPECT_EQ(second[5], "say \"hi\"");
  EXPECT_EQ(second[6], "Ünïcödé, \"quoted\"");
  EXPECT_EQ(second[9], "two\r\nlines\nhere");
  EXPECT_EQ(second[10], "two\r\nlines\nhere");
  EXPECT_EQ(r->LBL_Progress->text().toStdString(), "Exported 2 files to " + out + ".");

  // A file that cannot be written is said so.
  p_.saveAnswers.push_back(P("no/such/folder/review.csv"));
  QTest::mouseClick(r->BTN_Export, Qt::LeftButton);
  ASSERT_EQ(p_.messages.size(), 1u);
  EXPECT_TRUE(p_.messages[0].startsWith("The review could not be written to "));
}

// A file the user may not change: the review says the write will fail, and
// the run leaves the file as it is.
TEST_F(ReviewWindow, AReadOnlyFileIsForetold) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may change read-only files";
  const std::string locked = Make("Lib/Band/01 Kites.mp3", Latin1Frame("TIT2", "Kites"));
  Make("Lib/Band/02 Rain.mp3", Latin1Frame("TIT2", "Rain"));
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  ClickOption(F_Main->RGP_Nom_Titre, 1);
  DropPaths(F_Main->LBX_File->viewport(), {P("Lib")});
  TF_Review* r = OpenReview();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Cell(r, 0, review::kColumnDecision).toStdString(),
            "cannot be written: the file is read-only, or you are not allowed to change it");
  EXPECT_EQ(Cell(r, 1, review::kColumnDecision).toStdString(), "will be written");
  EXPECT_EQ(r->LBL_Counts->text().toStdString(),
            "2 files: 1 will be written (1 with values that change), 0 already tagged, 0 cannot be read, "
            "1 cannot be written");
  const std::string before = p_.Dir().ReadFile(locked);
  QTest::mouseClick(F_Main->BTN_Start, Qt::LeftButton);
  EXPECT_TRUE(p_.Dir().ReadFile(locked) == before);
  const std::string item = F_Main->LBX_File->Item(0);
  EXPECT_EQ(item.substr(item.size() - 2), "|0");
  EXPECT_EQ(F_Main->LBX_File->Item(1).substr(F_Main->LBX_File->Item(1).size() - 2), "|1");
}

// During a run the review waits; afterwards it reads the files again.
TEST_F(ReviewWindow, WaitsForARunAndReadsAgainAfterwards) {
  Make("Lib/Band/01 Kites.mp3", Latin1Frame("TIT2", "Kites"));
  ClickOption(F_Main->RGP_Nom_Titre, 1);
  ClickOption(F_Main->RGP_Tag, 1);
  DropPaths(F_Main->LBX_File->viewport(), {P("Lib")});
  TF_Review* r = OpenReview();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Rows().GetCounts().write, 1u);
  bool sawWaiting = false;
  QTimer sampler;
  sampler.setInterval(0);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (F_Main->RunActive && r->LBL_Progress->text().startsWith("Waiting for the run to end")) sawWaiting = true;
  });
  sampler.start();
  QTest::mouseClick(F_Main->BTN_Start, Qt::LeftButton);
  sampler.stop();
  EXPECT_TRUE(sawWaiting);
  WaitFilled(r);
  EXPECT_EQ(r->Rows().GetCounts().write, 0u);
  EXPECT_EQ(r->Rows().GetCounts().alreadyTagged, 1u);
}

}  // namespace
