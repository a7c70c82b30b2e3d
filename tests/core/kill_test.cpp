// A process rewriting tags is killed with SIGKILL at random moments, many
// times. After every kill each file must be whole: its old bytes or its new
// bytes, the ID3v1 block always of the same write as the ID3v2 tag; never
// missing, cut short, or holding shifted audio. Temporary files must not
// pile up, and a later write cleans what a kill left. With the data folder
// on another file system the new file is built beside the target, and the
// data folder is never used.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/kill_labels.h"
#include "support/temp_dir.h"
#include "core/mp3_tag_engine.h"
#include "core/undo_journal.h"

namespace {

namespace fs = std::filesystem;
using test_support::KillLabel;
using test_support::LabelOfTitle;

constexpr std::size_t kV1Size = 128;
constexpr int kKills = 60;

std::string Syncsafe(std::uint32_t n) {
  return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F), static_cast<char>((n >> 7) & 0x7F),
          static_cast<char>(n & 0x7F)};
}

std::string Frame(const std::string& id, const std::string& content) {
  const auto n = static_cast<std::uint32_t>(content.size());
  return id + std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                          static_cast<char>(n)} +
         std::string(2, '\0') + content;
}

// Audio that no other offset of itself matches: a shifted copy shows.
std::string Audio(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string a(size, '\0');
  for (char& c : a) c = static_cast<char>(gen());
  return a;
}

std::string V1(const std::string& title) {
  std::string b = "TAG" + title;
  b.resize(kV1Size - 1, ' ');
  return b + '\x0C';
}

struct Original {
  std::string path;
  std::string audio;
  bool hadV1;
};

struct Observed {
  std::optional<KillLabel> tag;  // nullopt: still the original tag
  std::optional<KillLabel> v1;   // nullopt: original block (or none)
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks one file after a kill against what the earlier check saw; returns
// what is wrong, or an empty text.
std::string CheckFile(const Original& o, Observed& seen) {
  const std::string bytes = ReadAll(o.path);
  if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return "no tag at the start (missing or cut?)";
  const std::uint32_t n = (std::uint32_t(bytes[6] & 0x7F) << 21) | (std::uint32_t(bytes[7] & 0x7F) << 14) |
                          (std::uint32_t(bytes[8] & 0x7F) << 7) | std::uint32_t(bytes[9] & 0x7F);
  const std::size_t audioAt = 10 + std::size_t{n};
  if (bytes.size() < audioAt + o.audio.size()) return "cut short";
  if (bytes.compare(audioAt, o.audio.size(), o.audio) != 0) return "audio changed or shifted";
  const std::size_t rest = bytes.size() - audioAt - o.audio.size();
  if (rest != 0 && rest != kV1Size) return "wrong amount after the audio: " + std::to_string(rest);

  Mp3TagEngine reader;
  reader.ReadTag(o.path);
  std::optional<KillLabel> tag;
  if (reader.TagTitle != "original") {
    tag = LabelOfTitle(reader.TagTitle);
    if (!tag) return "unknown title " + reader.TagTitle;
    const test_support::LabelValues v = test_support::ValuesOf(*tag);
    if (reader.TagArtist != v.artist || reader.TagAlbum != v.album || reader.TagComment != v.comment ||
        reader.TagYear != v.year || reader.TagTrack != v.track || reader.TagGenre != v.genre ||
        reader.TagCategory != v.category || reader.TagOwner != "ZQ")
      return "tag mixes two writes";
  }

  std::optional<KillLabel> v1;
  if (rest == 0) {
    if (o.hadV1 || seen.v1) return "the ID3v1 block vanished";
    if (tag) return "a new tag without its ID3v1 block";
  } else {
    const std::string block = bytes.substr(bytes.size() - kV1Size);
    if (block.compare(0, 3, "TAG") != 0) return "the last 128 bytes are no ID3v1 block";
    std::string title = block.substr(3, 30);
    title.erase(title.find_last_not_of(' ') + 1);
    if (title != "original" || !o.hadV1) {
      v1 = LabelOfTitle(title);
      if (!v1) return "unknown ID3v1 title " + title;
      const test_support::LabelValues v = test_support::ValuesOf(*v1);
      std::string artist = block.substr(33, 30), year = block.substr(93, 4);
      if (artist != (v.artist + std::string(30, ' ')).substr(0, 30) || year != (v.year + "    ").substr(0, 4))
        return "ID3v1 block mixes two writes";
    } else if (seen.v1) {
      return "the ID3v1 block went back to the original";
    }
  }
  // One write gives both: never a new tag beside a stale block.
  if (v1 != tag) return "the ID3v1 block and the tag come from different writes";
  if (seen.tag && (!tag || *tag < *seen.tag)) return "the tag went back to an older write";
  if (seen.v1 && (!v1 || *v1 < *seen.v1)) return "the ID3v1 block went back to an older write";
  seen = Observed{tag, v1};
  return {};
}

// Starts the child and returns once it has said it is about to write, so
// that a kill's delay counts from its first write and not from a start-up
// whose length varies (sanitizers, a loaded machine).
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::dup2(ready[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte = 0;
  if (pid > 0) (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return pid;
}

std::vector<std::string> Leftovers(const std::string& folder, const std::vector<Original>& files) {
  std::vector<std::string> extra;
  for (const auto& e : fs::directory_iterator(folder)) {
    bool known = false;
    for (const Original& o : files) known = known || e.path() == o.path;
    if (!known) extra.push_back(e.path().filename().string());
  }
  return extra;
}

dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

class KillTest : public ::testing::TestWithParam<bool> {};

TEST_P(KillTest, NoKillLosesOrCutsAFile) {
  const bool acrossFileSystems = GetParam();
  test_support::TempDir music;
  std::optional<test_support::TempDir> shm;
  std::string dataFolder = music.Path("data") + "/";
  if (acrossFileSystems) {
    if (!fs::is_directory("/dev/shm") || DeviceOf("/dev/shm") == DeviceOf(music.path()))
      GTEST_SKIP() << "no second file system to keep the data folder on";
    dataFolder = "/dev/shm/quillon_kill_" + std::to_string(::getpid()) + "/";
  }
  fs::create_directories(dataFolder);
  const std::string songs = music.Path("songs");
  fs::create_directories(songs);

  std::vector<Original> files;
  for (unsigned i = 0; i < 4; ++i) {
    const std::string tag = Frame("TIT2", std::string("\0original", 9)) + Frame("APIC", Audio(700 + i * 50, 99 + i));
    Original o{songs + "/song" + std::to_string(i) + ".mp3", Audio(300000 + i * 7777, i), i % 2 == 0};
    const std::string bytes = "ID3" + std::string("\x03\x00\x00", 3) + Syncsafe(static_cast<std::uint32_t>(tag.size())) +
                              tag + o.audio + (o.hadV1 ? V1("original") : "");
    music.WriteFile("songs/song" + std::to_string(i) + ".mp3", bytes);
    files.push_back(o);
  }
  std::map<std::string, Observed> seen;

  std::mt19937 rng(20261210);
  // A loaded or sanitized machine may take longer than the first delays for
  // one write: a kill that found nothing written widens the range, so that
  // most kills still land mid-work.
  int maxDelayMs = 60;
  int killedMidWrite = 0;
  int killsAfterAWrite = 0;
  for (int run = 1; run <= kKills; ++run) {
    std::vector<std::string> args = {QUILLON_REWRITE_CHILD, dataFolder, std::to_string(run), "0"};
    for (const Original& o : files) args.push_back(o.path);
    const pid_t child = Spawn(args);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, maxDelayMs)(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself at run " << run;

    bool wrote = false;
    for (const Original& o : files) {
      const Observed before = seen[o.path];
      const std::string problem = CheckFile(o, seen[o.path]);
      ASSERT_EQ(problem, "") << o.path << " after kill " << run;
      wrote = wrote || seen[o.path].tag != before.tag;
    }
    killsAfterAWrite += wrote ? 1 : 0;
    if (!wrote) maxDelayMs = std::min(2 * maxDelayMs, 2000);
    const auto extra = Leftovers(songs, files);
    ASSERT_LE(extra.size(), 1u) << "temporary files pile up beside the targets";
    killedMidWrite += extra.empty() ? 0 : 1;
    std::size_t inData = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dataFolder)) ++inData;
    ASSERT_LE(inData, acrossFileSystems ? 0u : 1u) << "temporary files pile up in the data folder";
    if (acrossFileSystems) {
      for (const std::string& name : extra) ASSERT_EQ(name, ".quillon-tmp.mp3");
    }
  }

  // Most kills must come while the child is writing, or the test shows
  // nothing.
  EXPECT_GE(killsAfterAWrite, kKills / 3);

  // One clean pass afterwards writes every file and leaves nothing behind.
  std::vector<std::string> args = {QUILLON_REWRITE_CHILD, dataFolder, std::to_string(kKills + 1), "1"};
  for (const Original& o : files) args.push_back(o.path);
  const pid_t child = Spawn(args);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const Original& o : files) {
    ASSERT_EQ(CheckFile(o, seen[o.path]), "") << o.path;
    EXPECT_EQ(seen[o.path].tag, (KillLabel{kKills + 1, 1}));
    EXPECT_EQ(seen[o.path].v1, (KillLabel{kKills + 1, 1}));
  }
  EXPECT_TRUE(Leftovers(songs, files).empty());
  EXPECT_TRUE(fs::is_empty(dataFolder));
  if (acrossFileSystems) fs::remove_all(dataFolder);
  RecordProperty("kills_that_left_a_temporary_file", killedMidWrite);
  RecordProperty("kills_after_a_write", killsAfterAWrite);
}

struct FileState {
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// A run with its undo journal, killed at a random moment, then an undo that
// is killed too, then an undo to the end: every file the run had replaced
// gets its old bytes back, and the files it had not reached are never
// replaced.
TEST(KillUndoTest, UndoAfterAKilledRunRestoresExactlyTheWrittenFiles) {
  constexpr int kRounds = 20;
  // Kills are spread over the time a whole journaled run takes on this
  // machine (sanitizers, load), measured first on the same kind of files.
  auto makeFiles = [](const test_support::TempDir& dir, std::vector<Original>& files,
                      std::vector<std::string>& originals) {
    for (unsigned i = 0; i < 4; ++i) {
      const std::string frames =
          Frame("TIT2", std::string("\0original", 9)) + Frame("APIC", Audio(3000 + i * 100, 70 + i));
      const std::size_t padding = i % 2 == 0 ? 0 : 400;
      Original o{dir.Path("songs/s" + std::to_string(i) + ".mp3"), Audio(200000 + i * 999, 30 + i), i < 2};
      const std::string bytes = "ID3" + std::string("\x03\x00\x00", 3) +
                                Syncsafe(static_cast<std::uint32_t>(frames.size() + padding)) + frames +
                                std::string(padding, '\0') + o.audio + (o.hadV1 ? V1("original") : "");
      dir.WriteFile("songs/s" + std::to_string(i) + ".mp3", bytes);
      files.push_back(o);
      originals.push_back(bytes);
    }
  };
  auto runArgs = [](const std::string& data, int run, const std::vector<Original>& files) {
    std::vector<std::string> args = {QUILLON_REWRITE_CHILD, data, std::to_string(run), "1", "--journal"};
    for (const Original& o : files) args.push_back(o.path);
    return args;
  };
  int wholeRunMs = 1;
  {
    test_support::TempDir dir;
    fs::create_directories(dir.Path("data"));
    std::vector<Original> files;
    std::vector<std::string> originals;
    makeFiles(dir, files, originals);
    const pid_t child = Spawn(runArgs(dir.Path("data") + "/", 0, files));
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    wholeRunMs = std::max<int>(
        1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
  }
  std::mt19937 rng(20261211);
  std::uniform_int_distribution<int> undoDelayMs(0, wholeRunMs / 2);
  // The run's kill moment is drawn from a window that follows what the
  // kills find, since a loaded machine moves the child's start-up and
  // writes from one round to the next: a kill before any write moves the
  // window's start halfway towards it, a kill after every write its end.
  // Rounds go on past kRounds until one run was cut between two files.
  constexpr int kMaxRounds = 80;
  int earliestMs = 0, latestMs = wholeRunMs;
  int partialRuns = 0;
  for (int round = 1; round <= kRounds || (partialRuns == 0 && round <= kMaxRounds); ++round) {
    if (latestMs - earliestMs < 2) {
      earliestMs /= 2;
      latestMs = latestMs * 2 + 2;
    }
    const int runDelayMs = std::uniform_int_distribution<int>(earliestMs, latestMs)(rng);
    test_support::TempDir dir;
    const std::string data = dir.Path("data") + "/";
    fs::create_directories(data);
    fs::create_directories(dir.Path("songs"));
    std::vector<Original> files;
    std::vector<std::string> originals;
    makeFiles(dir, files, originals);
    std::vector<FileState> before;
    for (const Original& o : files) before.push_back(StateOf(o.path));

    pid_t child = Spawn(runArgs(data, round, files));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(runDelayMs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    std::set<std::string> written;
    std::vector<std::string> afterRun;
    for (std::size_t i = 0; i < files.size(); ++i) {
      Observed seen;
      ASSERT_EQ(CheckFile(files[i], seen), "") << files[i].path << " after the run, round " << round;
      afterRun.push_back(ReadAll(files[i].path));
      if (afterRun.back() != originals[i]) {
        written.insert(files[i].path);
      } else {
        EXPECT_EQ(StateOf(files[i].path), before[i]) << "replaced by its own bytes, round " << round;
      }
    }
    partialRuns += !written.empty() && written.size() < files.size() ? 1 : 0;
    if (written.empty()) earliestMs = (earliestMs + runDelayMs) / 2;
    if (written.size() == files.size()) latestMs = (latestMs + runDelayMs + 1) / 2;

    // An undo, killed at a random moment: each file is as the run left it
    // or has its old bytes back, whole.
    child = Spawn({QUILLON_REWRITE_CHILD, "--undo", data});
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(undoDelayMs(rng)));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string now = ReadAll(files[i].path);
      ASSERT_TRUE(now == originals[i] || now == afterRun[i]) << files[i].path << " after a killed undo, round " << round;
    }

    // Then an undo to the end (unless the killed one got there: it removed
    // the journal).
    std::optional<undo::Session> session = undo::Session::Open(data + undo::kJournalName, data);
    if (session) {
      for (std::size_t i = 0; i < session->Count(); ++i) {
        const undo::Outcome outcome = session->Restore(i);
        EXPECT_TRUE(outcome == undo::Outcome::Restored || outcome == undo::Outcome::AlreadyOld)
            << session->At(i).path << " outcome " << static_cast<int>(outcome) << ", round " << round;
      }
      EXPECT_TRUE(session->Finish());
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(ReadAll(files[i].path), originals[i]) << files[i].path << ", round " << round;
      if (!written.count(files[i].path)) {
        EXPECT_EQ(StateOf(files[i].path), before[i]) << files[i].path;
      }
    }
  }
  // Kills that land between two files' writes are what this test is about.
  EXPECT_GE(partialRuns, 1);
  RecordProperty("runs_killed_between_files", partialRuns);
  RecordProperty("whole_run_ms", wholeRunMs);
}

INSTANTIATE_TEST_SUITE_P(DataFolder, KillTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OnAnotherFileSystem" : "OnTheSameFileSystem"; });

}  // namespace
