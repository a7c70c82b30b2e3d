// The tag preview of the selected file and the option handlers.
#include <QLabel>

#include "windows/UF_Main.h"
#include "windows/UF_Review.h"
#include "windows/UF_Util_MP3.h"
#include "widgets/choice_list.h"
#include "widgets/elided_label.h"
#include "widgets/image_list_box.h"
#include "widgets/panel.h"
#include "widgets/radio_group.h"
#include "widgets/text.h"
#include "widgets/text_edit.h"

namespace {

// The labels' prefixes, in field order: title, artist, album, comment, date,
// track, genre, category. Program text is UTF-8: C2 B0 is the degree sign.
const char* const kTagPrefixes[8] = {"Title : ", "Artist : ", "Album : ",  "Comment : ",
                                     "Date : ",  "Track N\xC2\xB0 : ", "Genre : ", "Category : "};

// The same fields as screen readers name them, and the two panels' names.
const char* const kFieldNames[8] = {"Title", "Artist", "Album", "Comment", "Date", "Track", "Genre", "Category"};
// Each panel's name leads every field name a screen reader hears in it, as in "Actual tags:
// Title".
const char* const kActualPanel = "Actual tags";
const char* const kNewPanel = "New tags";

// Builds each label's accessible name as panel, field and then the value. For example, panel "New
// tags", field 0 and value "Intro" give "New tags: Title: Intro". An empty value stops at "New
// tags: Title".
void NameTags(QLabel* const (&labels)[8], const char* panel, const std::string (&values)[8]) {
  for (int i = 0; i < 8; ++i) {
    QString name = QString::fromLatin1(panel) + QStringLiteral(": ") + QString::fromLatin1(kFieldNames[i]);
    if (!values[i].empty()) name += QStringLiteral(": ") + OneLine(widgets::FromText(values[i]));
    labels[i]->setAccessibleName(name);
  }
}

// Sets the drawn text first and then the accessible names from the same values, so the screen and
// a screen reader give the same tags.
void ShowTags(QLabel* const (&labels)[8], const char* panel, const std::string (&values)[8]) {
  for (int i = 0; i < 8; ++i) labels[i]->setText(widgets::FromText(kTagPrefixes[i] + values[i]));
  NameTags(labels, panel, values);
}

}  // namespace

// Reads every option control into one RuleSet. The preview calls it on each refresh, and the run's
// observer calls it through Rules(), so both derive new values from the same state.
RuleSet TF_Main::RulesFromControls() const {
  RuleSet r;
  r.RGP_Nom_Titre = RGP_Nom_Titre->ItemIndex();
  r.EDT_Nom_Titre_Text = EDT_Nom_Titre_Text->Text();
  r.RGP_Nom_Artiste = RGP_Nom_Artiste->ItemIndex();
  r.EDT_Nom_Artist_Text = EDT_Nom_Artist_Text->Text();
  r.RGP_Nom_Album = RGP_Nom_Album->ItemIndex();
  r.EDT_Nom_Album_Text = EDT_Nom_Album_Text->Text();
  r.RGP_Nom_Comment = RGP_Nom_Comment->ItemIndex();
  r.EDT_Nom_Comment_Text = EDT_Nom_Comment_Text->Text();
  r.RGP_Nom_Date = RGP_Nom_Date->ItemIndex();
  r.EDT_Nom_Date = EDT_Nom_Date->Value();
  r.RGP_Nom_Track = RGP_Nom_Track->ItemIndex();
  r.RGP_Nom_Genre = RGP_Nom_Genre->ItemIndex();
  r.EDT_Nom_Genre_Text = EDT_Nom_Genre_Text->Text();
  r.CBX_Nom_Genre_List = CBX_Nom_Genre_List->SelectedText();
  r.RGP_Nom_Category = RGP_Nom_Category->ItemIndex();
  r.EDT_Nom_Category_Text = EDT_Nom_Category_Text->Text();
  r.CBX_Nom_Category_List = CBX_Nom_Category_List->SelectedText();
  r.RGP_Tag = RGP_Tag->ItemIndex();
  return r;
}

// The labels go in the same field order as kTagPrefixes and kFieldNames, so values[i] lands on the
// label for field i.
void TF_Main::ShowActualTags(const std::string (&values)[8]) {
  QLabel* const labels[8] = {LBL_Titre, LBL_Artist, LBL_Album, LBL_Comment,
                             LBL_Date,  LBL_Track,  LBL_Genre, LBL_Category};
  ShowTags(labels, kActualPanel, values);
}

void TF_Main::ShowNewTags(const std::string (&values)[8]) {
  QLabel* const labels[8] = {LBL_Titre_New, LBL_Artist_New, LBL_Album_New, LBL_Comment_New,
                             LBL_Date_New,  LBL_Track_New,  LBL_Genre_New, LBL_Category_New};
  ShowTags(labels, kNewPanel, values);
}

// Renames the labels of both panels without touching their text. The window set-up calls it with
// empty arrays, which gives names such as "Actual tags: Date".
void TF_Main::NameTagLabels(const std::string (&actual)[8], const std::string (&fresh)[8]) {
  QLabel* const before[8] = {LBL_Titre, LBL_Artist, LBL_Album, LBL_Comment,
                             LBL_Date,  LBL_Track,  LBL_Genre, LBL_Category};
  QLabel* const after[8] = {LBL_Titre_New, LBL_Artist_New, LBL_Album_New, LBL_Comment_New,
                            LBL_Date_New,  LBL_Track_New,  LBL_Genre_New, LBL_Category_New};
  NameTags(before, kActualPanel, actual);
  NameTags(after, kNewPanel, fresh);
  PNL_Before->setAccessibleName(QString::fromLatin1(kActualPanel));
  PNL_After->setAccessibleName(QString::fromLatin1(kNewPanel));
}

void TF_Main::LBX_FileClick(QObject* /*Sender*/) {
  // Runs from the list, the option handlers and the run's pumps; nothing may
  // leave it as an exception.
  try {
    // Both panels are blanked to their prefixes first. With no selection, an index past the end of
    // Files, or no F_Util_MP3, they keep only the prefixes.
    const std::string bare[8];
    ShowActualTags(bare);
    ShowNewTags(bare);
    const int s = LBX_File->ItemIndex();
    if (s < 0 || static_cast<std::size_t>(s) >= Files.size() || !F_Util_MP3) return;
    const TListe_File entry = Files[static_cast<std::size_t>(s)];
    // ReadTag must run before CurrentTagsOf, which takes its values from F_Util_MP3 and so
    // reflects the file read last.
    F_Util_MP3->ReadTag(entry.FullPath);
    const CurrentTags c = CurrentTagsOf(*F_Util_MP3);
    ShowActualTags({c.TagTitle, c.TagArtist, c.TagAlbum, c.TagComment, c.TagYear, c.TagTrack, c.TagGenre,
                    c.TagCategory});
    // The track number comes from the selected file's position in Files. The new values then come
    // from the current controls, the entry, that number and the tags just read.
    const int n = PreviewTrackNumber(Files, static_cast<std::size_t>(s));
    const NewValues v = DeriveNewValues(RulesFromControls(), entry, n, c);
    ShowNewTags({v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear, v.NewTrack, v.NewGenre,
                 v.NewCategory});
  } catch (...) {
    // A click handler, also run from the option handlers: the panels keep
    // what they show; Qt must not see an exception.
  }
}

// An input is enabled only while its group selects the option that uses it. That is index 2
// ("custom text ...") for title, artist and album, and index 1 for the comment, date, genre and
// category texts. The lists need index 2, so Genre at 2 enables CBX_Nom_Genre_List and disables
// EDT_Nom_Genre_Text.
void TF_Main::SetInputEnablement() {
  EDT_Nom_Titre_Text->setEnabled(RGP_Nom_Titre->ItemIndex() == 2);
  EDT_Nom_Artist_Text->setEnabled(RGP_Nom_Artiste->ItemIndex() == 2);
  EDT_Nom_Album_Text->setEnabled(RGP_Nom_Album->ItemIndex() == 2);
  EDT_Nom_Comment_Text->setEnabled(RGP_Nom_Comment->ItemIndex() == 1);
  EDT_Nom_Date->setEnabled(RGP_Nom_Date->ItemIndex() == 1);
  EDT_Nom_Genre_Text->setEnabled(RGP_Nom_Genre->ItemIndex() == 1);
  CBX_Nom_Genre_List->setEnabled(RGP_Nom_Genre->ItemIndex() == 2);
  EDT_Nom_Category_Text->setEnabled(RGP_Nom_Category->ItemIndex() == 1);
  CBX_Nom_Category_List->setEnabled(RGP_Nom_Category->ItemIndex() == 2);
}

// ConnectHandlers routes all nine radio groups here. Enablement is updated before the preview is
// rebuilt, and the review window is told last.
void TF_Main::RGP_Nom_TitreChange(QObject* /*Sender*/, int /*ButtonIndex*/) {
  SetInputEnablement();
  LBX_FileClick(this);
  if (review_) review_->RulesChanged();
}

// Every text edit and both choice lists land here, with the same order of steps as a radio change.
void TF_Main::EDT_Nom_Titre_TextChange(QObject* /*Sender*/) {
  SetInputEnablement();
  LBX_FileClick(this);
  if (review_) review_->RulesChanged();
}

// exec shows the frame window modally, and only when it exists.
void TF_Main::BTN_Detail_FrameClick(QObject* /*Sender*/) {
  if (F_Util_MP3) F_Util_MP3->exec();
}
