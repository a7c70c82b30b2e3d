/*
 * Tests for the file-list helpers. DeriveEntryFields splits a full path into name and folder
 * fields. AddFilesOfType lists one folder's regular files with a given extension. ScanFolder walks
 * a tree, appending each MP3 file and pumping once after each subfolder it finishes. IsMp3File
 * judges a file by its name or its first bytes. The Recorder collects appends and pumps into one
 * ordered list, so each test can compare the exact sequence of calls.
 */
#include "core/file_list.h"

#include <gtest/gtest.h>

#include <new>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

// The name with extension is everything after the last slash, and the name drops only its last
// extension. So ".hidden" gives an empty name, and a trailing slash leaves both names empty.
// Embedded NUL bytes stay part of the fields, since those strings are built with explicit lengths.
TEST(DeriveEntryFields, SplitsTheFullPath) {
  struct Case {
    std::string full;
    std::string name_ext, name, folder_path, folder_name;
  };
  const Case cases[] = {
      {"/music/Album/01 Intro.mp3", "01 Intro.mp3", "01 Intro", "/music/Album/", "Album"},
      {"/a.mp3", "a.mp3", "a", "/", ""},
      {"a.mp3", "a.mp3", "a", "", ""},
      {"", "", "", "", ""},
      {"/home/a//x.MP3", "x.MP3", "x", "/home/a//", "a"},
      {"/m/a.tar.gz", "a.tar.gz", "a.tar", "/m/", "m"},
      {"/m/README", "README", "README", "/m/", "m"},
      {"/m/.hidden", ".hidden", "", "/m/", "m"},
      {"/m/dir.d/", "", "", "/m/dir.d/", "dir.d"},
      // ":" and "\" are ordinary characters of a name here.
      {"/x/C:\\Music\\a.mp3", "C:\\Music\\a.mp3", "C:\\Music\\a", "/x/", "x"},
      {std::string("/f\0g/h\0.mp3", 11), std::string("h\0.mp3", 6), std::string("h\0", 2),
       std::string("/f\0g/", 5), std::string("f\0g", 3)},
  };
  for (const Case& c : cases) {
    // Every derived field starts as "old", so each expectation also proves the field is
    // overwritten, even when the result is empty.
    TListe_File entry{c.full, "old", "old", "old", "old"};
    DeriveEntryFields(entry);
    EXPECT_EQ(entry.FullPath, c.full);
    EXPECT_EQ(entry.FileNameExt, c.name_ext) << c.full;
    EXPECT_EQ(entry.FileName, c.name) << c.full;
    EXPECT_EQ(entry.FolderPath, c.folder_path) << c.full;
    EXPECT_EQ(entry.FolderName, c.folder_name) << c.full;
  }
}

// Records appends and pumps in the order they happen.
struct Recorder {
  // Paths and "<pump>" markers share one vector, so their relative order is checked as well as
  // their contents.
  std::vector<std::string> events;
  AppendFile Append() {
    // The lambda captures this, so the Recorder must outlive the callback; Files and Scan keep
    // both inside one call.
    return [this](std::string path) { events.push_back(std::move(path)); };
  }
  PumpEvents Pump() {
    return [this] {
      events.push_back("<pump>");
      // Returning true lets the scan go on; a pump that returns false ends it, as the stop test
      // shows.
      return true;
    };
  }
};

std::vector<std::string> Files(const std::string& folder, const std::string& ext) {
  Recorder r;
  AddFilesOfType(folder, ext, r.Append());
  return r.events;
}

// Excluded here are the folder, the FIFO, the dangling link and the link to a folder, along with
// names that only contain "mp3" without a final ".mp3". Subfolder files are excluded too, because
// the listing does not recurse. "link.mp3" is taken because it resolves to a regular file, and its
// own name carries the extension.
TEST(AddFilesOfType, TakesRegularFilesWithTheExtensionInAnyCase) {
  TempDir dir;
  for (const char* name : {"b.mp3", "A.Mp3", "B.MP3", "c.wav", ".h.mp3", ".mp3", "mp3", "a.mp3.bak",
                           "amp3", "sub/d.mp3"}) {
    dir.WriteFile(name, "");
  }
  fs::create_directory(dir.Path("folder.mp3"));
  ASSERT_EQ(::mkfifo(dir.Path("fifo.mp3").c_str(), 0600), 0);
  fs::create_symlink(dir.Path("c.wav"), dir.Path("link.mp3"));
  fs::create_symlink(dir.Path("nowhere"), dir.Path("dangling.mp3"));
  fs::create_symlink(dir.Path("folder.mp3"), dir.Path("folderlink.mp3"));

  const std::string f = dir.path() + "/";
  const std::vector<std::string> expected = {f + ".h.mp3", f + ".mp3",   f + "A.Mp3",
                                             f + "B.MP3",  f + "b.mp3",   f + "link.mp3"};
  // The expected order puts "A.Mp3" before "B.MP3" before "b.mp3", while the dot names come first.
  EXPECT_EQ(Files(dir.path(), "mp3"), expected);
  // A trailing slash on the folder must not produce a doubled slash in the appended paths.
  EXPECT_EQ(Files(dir.path() + "/", "mp3"), expected);
  EXPECT_EQ(Files(dir.path(), "WAV"), std::vector<std::string>{f + "c.wav"});
  EXPECT_TRUE(Files(dir.Path("missing"), "mp3").empty());
  // A path to a regular file is not a folder, so nothing is listed.
  EXPECT_TRUE(Files(dir.Path("c.wav"), "wav").empty());
}

// Each root file with an extension gives a listing that must at least contain itself, and that
// listing must match the one for the empty folder.
TEST(AddFilesOfType, AnEmptyFolderStandsForTheRoot) {
  // Compare with an explicit "/" for every extension the root folder holds.
  bool compared = false;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/", ec)) {
    const std::string name = e.path().filename().string();
    const std::size_t dot = name.rfind('.');
    if (!e.is_regular_file(ec) || dot == std::string::npos) continue;
    const std::string ext = name.substr(dot + 1);
    const std::vector<std::string> from_root = Files("/", ext);
    EXPECT_FALSE(from_root.empty()) << name;
    EXPECT_EQ(Files("", ext), from_root) << name;
    compared = true;
  }
  EXPECT_EQ(Files("", "no-such-extension"), std::vector<std::string>{});
  // The skip comes last so the check for an unknown extension still runs.
  if (!compared) GTEST_SKIP() << "the root folder holds no file with an extension";
}

class ScanFolderTest : public ::testing::Test {
 protected:
  std::vector<std::string> Scan(const std::string& folder) {
    Recorder r;
    ScanFolder(folder, r.Append(), r.Pump());
    return r.events;
  }
  std::string P(const std::string& rel) const { return dir_.path() + "/" + rel; }
  TempDir dir_;
};

// The expected order sorts regardless of case: "a" before "B", and "x.mp3" before "Zed". One pump
// follows each finished subfolder, after its own subfolders are done, but not the start folder. So
// Sub's files and Deeper's file are followed by two pumps. Hidden ".hid", non-MP3 files and Zed's
// text file are never listed.
TEST_F(ScanFolderTest, OwnFilesFirstThenEachSubfolderDepthFirst) {
  for (const char* name : {"a.mp3", "B.MP3", "c.wav", ".f.mp3", "Sub/d.mp3", "Sub/Deeper/e.mp3",
                           "Sub/z.mp3", ".hid/h.mp3", "x.mp3/g.mp3", "Zed/empty.txt"}) {
    dir_.WriteFile(name, "");
  }
  fs::create_directory(P("Alpha"));
  const std::vector<std::string> expected = {
      P(".f.mp3"), P("a.mp3"), P("B.MP3"),
      "<pump>",  // Alpha, empty
      P("Sub/d.mp3"), P("Sub/z.mp3"), P("Sub/Deeper/e.mp3"), "<pump>", "<pump>",
      P("x.mp3/g.mp3"), "<pump>",  // a folder named like a file is searched, not listed
      "<pump>",                    // Zed
  };
  EXPECT_EQ(Scan(dir_.path()), expected);
  EXPECT_EQ(Scan(dir_.path() + "/"), expected);
}

// Only subfolders are skipped when hidden: ".inner" is not entered, so no pump happens either.
TEST_F(ScanFolderTest, HiddenStartFolderIsSearched) {
  dir_.WriteFile(".music/a.mp3", "");
  dir_.WriteFile(".music/.inner/b.mp3", "");
  EXPECT_EQ(Scan(P(".music")), std::vector<std::string>{P(".music/a.mp3")});
}

// Link reaches Sub first. Inside Deep, "self" and "up" lead to folders already entered, and the
// dangling link leads nowhere. That leaves two pumps, one for Deep and one for Link.
TEST_F(ScanFolderTest, LinksToFoldersAreFollowedOnceAndLoopsEnd) {
  dir_.WriteFile("Sub/d.mp3", "");
  dir_.WriteFile("Sub/Deep/e.mp3", "");
  fs::create_directory_symlink(dir_.path(), P("Sub/Deep/up"));  // loop back to the start
  fs::create_directory_symlink(P("Sub/Deep"), P("Sub/Deep/self"));
  fs::create_directory_symlink(P("Sub"), P("Link"));  // sorts before Sub, so it wins
  fs::create_symlink(P("nowhere"), P("Dangling"));
  const std::vector<std::string> expected = {
      P("Link/d.mp3"), P("Link/Deep/e.mp3"), "<pump>", "<pump>",
      // "Sub" is the folder already entered as "Link": not entered again.
  };
  EXPECT_EQ(Scan(dir_.path()), expected);
}

TEST_F(ScanFolderTest, NothingForAMissingFolderOrAFile) {
  dir_.WriteFile("a.mp3", "");
  EXPECT_TRUE(Scan(P("missing")).empty());
  EXPECT_TRUE(Scan(P("a.mp3")).empty());
}

// The tree is 1000 folders deep, so the events should be the single file plus one pump per folder.
// This shows the walk does not stop short at that depth.
TEST_F(ScanFolderTest, ADeepTreeIsSearchedToTheBottom) {
  std::string rel;
  for (int i = 0; i < 1000; ++i) rel += "d/";
  dir_.WriteFile(rel + "deep.mp3", "");
  const std::vector<std::string> events = Scan(dir_.path());
  ASSERT_EQ(events.size(), 1001u);
  EXPECT_EQ(events.front(), P(rel + "deep.mp3"));
  EXPECT_EQ(std::count(events.begin(), events.end(), "<pump>"), 1000);
}

// The first pump runs a whole second scan. "two" has no subfolders, so the inner pump never fires,
// and the outer scan then resumes with B.
TEST_F(ScanFolderTest, APumpMayScanAgainInsideTheScan) {
  dir_.WriteFile("one/A/a.mp3", "");
  dir_.WriteFile("one/B/b.mp3", "");
  dir_.WriteFile("two/c.mp3", "");
  std::vector<std::string> events;
  bool nested_done = false;
  AppendFile append = [&](std::string path) { events.push_back(std::move(path)); };
  PumpEvents pump = [&] {
    events.push_back("<pump>");
    if (!nested_done) {
      nested_done = true;
      ScanFolder(P("two"), append, [&] {
        events.push_back("<inner pump>");
        return true;
      });
    }
    return true;
  };
  ScanFolder(P("one"), append, pump);
  const std::vector<std::string> expected = {P("one/A/a.mp3"), "<pump>", P("two/c.mp3"),
                                             P("one/B/b.mp3"), "<pump>"};
  EXPECT_EQ(events, expected);
}

// The third append throws. Both ScanFolder and AddFilesOfType must absorb it and keep the two
// paths already appended, which are a and b in scan order.
TEST_F(ScanFolderTest, MemoryRunningOutEndsTheScanAndKeepsWhatWasAppended) {
  dir_.WriteFile("a.mp3", "");
  dir_.WriteFile("b.mp3", "");
  dir_.WriteFile("c.mp3", "");
  dir_.WriteFile("S/d.mp3", "");
  std::vector<std::string> got;
  AppendFile append = [&](std::string path) {
    if (got.size() == 2) throw std::bad_alloc();
    got.push_back(std::move(path));
  };
  EXPECT_NO_THROW(ScanFolder(dir_.path(), append, [] { return true; }));
  EXPECT_EQ(got, (std::vector<std::string>{P("a.mp3"), P("b.mp3")}));
  got.clear();
  EXPECT_NO_THROW(AddFilesOfType(dir_.path(), "mp3", append));
  EXPECT_EQ(got.size(), 2u);
}

// The pump after S returns true and the one after T returns false. So U is never entered, and
// d.mp3 is missing from the result.
TEST_F(ScanFolderTest, APumpThatSaysStopEndsTheScanThere) {
  dir_.WriteFile("a.mp3", "");
  dir_.WriteFile("S/b.mp3", "");
  dir_.WriteFile("T/c.mp3", "");
  dir_.WriteFile("U/d.mp3", "");
  std::vector<std::string> got;
  int pumps = 0;
  ScanFolder(dir_.path(), [&](std::string p) { got.push_back(std::move(p)); }, [&] { return ++pumps < 2; });
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(got, (std::vector<std::string>{P("a.mp3"), P("S/b.mp3"), P("T/c.mp3")}));
}

}  // namespace

namespace {

// Bytes of one file's start: `head`, then filler.
std::string Starting(std::string head) { return head + std::string(64, '\x55'); }

// A name ending in ".mp3" in any case is enough even with no bytes, as are the three tag bytes
// alone. Other files need a frame header whose fields are all allowed; two bytes are too short to
// qualify.
TEST(IsMp3File, TakesTheExtensionInAnyCaseOrATagOrFrameHeaderAtTheStart) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool mp3;
  };
  const Case cases[] = {
      {"cover.jpg", Starting("\xFF\xD8\xFF\xE0\x00\x10JFIF"), false},
      {"album.m3u", Starting("#EXTM3U\n01 Intro.mp3\n"), false},
      {"album.cue", Starting("FILE \"album.mp3\" MP3\n"), false},
      {"notes.txt", Starting("any text"), false},
      {"empty", "", false},
      {"two bytes", "\xFF\xFB", false},
      {"loud.MP3", Starting("text in a file named like MP3"), true},
      {"quiet.Mp3", "", true},
      {"tagged", Starting("ID3\x03\x00"), true},
      {"tagged.bin", "ID3", true},
      // MPEG-1 layer III 128 kbit/s 44.1 kHz; MPEG-2 layer III; MPEG-2.5 layer III; MPEG-1 layer II
      {"frame", Starting("\xFF\xFB\x90\x64"), true},
      {"frame mpeg2", Starting("\xFF\xF3\x64\xC4"), true},
      {"frame mpeg2.5", Starting("\xFF\xE3\x18\xC4"), true},
      {"frame layer2", Starting("\xFF\xFD\x94\x00"), true},
      // One reserved or impossible field each.
      {"reserved version", Starting("\xFF\xEB\x90\x64"), false},
      {"reserved layer", Starting("\xFF\xF9\x90\x64"), false},
      {"free bitrate", Starting("\xFF\xFB\x04\x64"), false},
      {"bad bitrate", Starting("\xFF\xFB\xF0\x64"), false},
      {"reserved sample rate", Starting("\xFF\xFB\x9C\x64"), false},
      {"reserved emphasis", Starting("\xFF\xFB\x90\x66"), false},
      {"short sync", Starting("\xFF\xDB\x90\x64"), false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.WriteFile(c.name, c.bytes);
    EXPECT_EQ(IsMp3File(path), c.mp3) << c.name;
  }
}

// A link to a tagged regular file is taken, but a folder, a missing path, an empty path and a FIFO
// are not, whatever their names or contents.
TEST(IsMp3File, OnlyExistingRegularFilesAreTaken) {
  TempDir dir;
  fs::create_directories(dir.Path("folder.mp3"));
  const std::string song = dir.WriteFile("song", Starting("ID3\x03\x00"));
  fs::create_symlink(song, dir.Path("link"));
  EXPECT_FALSE(IsMp3File(dir.Path("folder.mp3")));
  EXPECT_FALSE(IsMp3File(dir.Path("missing.mp3")));
  EXPECT_FALSE(IsMp3File(""));
  EXPECT_TRUE(IsMp3File(dir.Path("link")));
  ASSERT_EQ(mkfifo(dir.Path("pipe.bin").c_str(), 0600), 0);
  EXPECT_FALSE(IsMp3File(dir.Path("pipe.bin")));  // and does not wait for a writer
}

}  // namespace
