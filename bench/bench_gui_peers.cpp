// The batch run through the main window (offscreen) on real MP3 files,
// against what the same job costs elsewhere, all in one run:
//   - the engine alone (no window) with the values the rules give,
//   - a one-process rewrite of the same files in C++ (read the file, write a
//     new one beside it, rename it over the old one), without sync and with
//     one fsync per file,
//   - kid3-cli doing the job in one process.
// The corpus (bench/make_corpus.py: lame, sox, mutagen) is built once under
// the system's temporary folder; every measurement runs on a fresh copy of
// it, with the page cache warm and the copy's own writes flushed first.
// The job: title from the file name, artist and album from the folder, a
// fixed comment, year 2009, automatic track numbers, genre "Jazz" and
// category "Music" from the lists, every file written.
//
//   bench_gui_peers [--repeat N] [--files N] [--seconds S] [--no-kid3]
//
// --repeat: median of N rounds (3 by default). --files, --seconds: the
// corpus, N files (200) of S seconds of audio each (26: about 1 MB; 130: a
// 5 MB song; 1 with 10000 files: many small files). --no-kid3 leaves out
// kid3-cli, which takes long on big corpora.
//
// Prints a table of wall times, ratios to the rewrite without sync and to
// the one-fsync rewrite, CPU times, peak memory and the syncs each job asked
// of the file layer (files, whole file systems, folders), counted through
// its seam. The window's run is measured in this process (its peak is the
// whole program's); every other job runs in a child of its own.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "windows/UF_Main.h"
#include "core/batch_run.h"
#include "core/rules.h"
#include "bench_support.h"
#include "platform/file_io.h"
#include "windows/UF_Util_MP3.h"
#include "core/mp3_tag_engine.h"
#include "widgets/browse_edit.h"
#include "widgets/choice_list.h"
#include "widgets/image_list_box.h"
#include "widgets/radio_group.h"
#include "widgets/text_edit.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kComment = "Ripped for the archive";
constexpr const char* kGenre = "Jazz";
constexpr const char* kCategory = "Music";

const fs::path& Root() {
  static const fs::path root = fs::temp_directory_path() / "quillon_bench_peers";
  return root;
}
// The corpus of the chosen size, one per size.
std::string g_corpusName = "corpus";
fs::path CorpusPath() { return Root() / g_corpusName; }
fs::path WorkPath() { return Root() / "work"; }

// Syncs asked of the file layer, counted through its seam. Kept in memory
// shared with the forked children, so that a child's count reaches the table.
struct SyncCounts {
  long files = 0;        // fsync / fdatasync of one file
  long fileSystems = 0;  // a whole file system at once
  long folders = 0;      // a folder's entries
  long Total() const { return files + fileSystems + folders; }
};

class SyncCounter : public platform::FaultHook {
 public:
  explicit SyncCounter(SyncCounts* counts) : counts_(counts) { previous_ = platform::SetFaultHook(this); }
  ~SyncCounter() override { platform::SetFaultHook(previous_); }
  SyncCounter(const SyncCounter&) = delete;
  SyncCounter& operator=(const SyncCounter&) = delete;
  int Check(platform::FileStep step, std::string_view) override {
    if (step == platform::FileStep::Sync) ++counts_->files;
    if (step == platform::FileStep::SyncFolder) ++counts_->folders;
    if (step == platform::FileStep::SyncFileSystem) ++counts_->fileSystems;
    return 0;
  }

 private:
  SyncCounts* counts_;
  platform::FaultHook* previous_ = nullptr;
};

SyncCounts* SharedCounts() {
  static SyncCounts* shared = [] {
    void* p = ::mmap(nullptr, sizeof(SyncCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? new SyncCounts : new (p) SyncCounts;
  }();
  return shared;
}

struct Result {
  double seconds = 0;
  double cpuSeconds = 0;  // user + system time of the process that did the work
  double peakMiB = 0;     // its peak resident memory
  SyncCounts syncs;       // for the jobs of this program and the C++ rewrite
};

double CpuSeconds(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return CpuSeconds(u);
}

// Runs `args` (argv[0] a path) in a child process with `extraEnv` set;
// false when it could not run or failed. Wall time and the child's peak
// resident memory go to `result`.
bool RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, Result* result) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    for (const std::string& e : extraEnv) ::putenv(const_cast<char*>(e.c_str()));
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  if (result) {
    result->seconds = bench::Seconds(Clock::now() - t0);
    result->cpuSeconds = CpuSeconds(usage);
    result->peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `work` in a forked child, so that its peak memory is its own; its
// syncs are counted.
bool RunForked(const std::function<bool()>& work, Result* result) {
  *SharedCounts() = SyncCounts{};
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bool done = false;
    {
      SyncCounter counter(SharedCounts());
      done = work();
    }
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  result->seconds = bench::Seconds(Clock::now() - t0);
  result->cpuSeconds = CpuSeconds(usage);
  result->peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  result->syncs = *SharedCounts();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<fs::path> Mp3Files(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".mp3") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> AlbumFolders(const fs::path& root) {
  std::vector<fs::path> folders;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_directory() && e.path().parent_path() != root) folders.push_back(e.path());
  std::sort(folders.begin(), folders.end());
  return folders;
}

// A fresh copy of the corpus at WorkPath(), read once and flushed to disk,
// so that what is timed next starts with a warm cache and no write-back of
// the copy pending.
bool FreshCopy() {
  std::error_code ec;
  fs::remove_all(WorkPath(), ec);
  fs::copy(CorpusPath(), WorkPath(), fs::copy_options::recursive, ec);
  if (ec) return false;
  fs::remove(WorkPath() / ".complete", ec);
  std::vector<char> buffer(1 << 20);
  for (const fs::path& f : Mp3Files(WorkPath())) {
    std::FILE* in = std::fopen(f.c_str(), "rb");
    if (!in) return false;
    while (std::fread(buffer.data(), 1, buffer.size(), in) > 0) {
    }
    std::fclose(in);
  }
  ::sync();
  return true;
}

// Read the whole file, write it to a new file beside it, rename that over it.
bool RewriteAll(bool fsyncEach) {
  for (const fs::path& f : Mp3Files(WorkPath())) {
    std::optional<platform::File> in = platform::File::OpenRead(f.string());
    if (!in) return false;
    const std::optional<std::uint64_t> size = in->Size();
    if (!size) return false;
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    if (!in->ReadAt(0, bytes.data(), bytes.size())) return false;
    in.reset();
    const std::string staged = f.parent_path().string() + "/.rewrite.tmp";
    std::optional<platform::File> out = platform::File::CreateTruncate(staged);
    if (!out || !out->Append(bytes.data(), bytes.size())) return false;
    if (fsyncEach && !out->Sync()) return false;
    if (!out->Close() || !platform::RenameFile(staged, f.string())) return false;
  }
  return true;
}

// The window with the job's rules.
void PrepareWindow() {
  MainWindowServices services;
  services.showMessage = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); };
  services.openUrl = [](const QString&) {};
  services.placementFile = (Root() / "placement.ini").string();
  CreateProgramWindows(services);
  F_Main->show();
  F_Main->activateWindow();
  F_Main->FormActivate(F_Main);
  F_Main->RGP_Nom_Titre->SetItemIndex(1);
  F_Main->RGP_Nom_Artiste->SetItemIndex(1);
  F_Main->RGP_Nom_Album->SetItemIndex(1);
  F_Main->RGP_Nom_Comment->SetItemIndex(1);
  F_Main->EDT_Nom_Comment_Text->SetText(kComment);
  F_Main->RGP_Nom_Date->SetItemIndex(1);
  F_Main->EDT_Nom_Date->SetText("2009");
  F_Main->RGP_Nom_Track->SetItemIndex(1);
  F_Main->RGP_Nom_Genre->SetItemIndex(2);
  F_Main->CBX_Nom_Genre_List->SelectText(kGenre);
  F_Main->RGP_Nom_Category->SetItemIndex(2);
  F_Main->CBX_Nom_Category_List->SelectText(kCategory);
  F_Main->RGP_Tag->SetItemIndex(0);
}

// Lists the work copy in the window.
void LoadWorkCopy() {
  F_Main->BTN_Clear_ListeClick(F_Main);
  F_Main->DED_Folder->SetPath(WorkPath().string());
  F_Main->DED_FolderBrowse(F_Main);
}

bool AllWritten(std::size_t expected) {
  for (int i = 0; i < F_Main->LBX_File->Count(); ++i)
    if (ImageListBox::ItemImage(F_Main->LBX_File->Item(i)) != 1) return false;
  return static_cast<std::size_t>(F_Main->LBX_File->Count()) == expected;
}

// The run's own loop without the window: read, derive, write, and the
// folder syncs, with a plain engine. Runs in a forked child, so the rules
// and the list are taken from the window before.
bool EngineAlone(const RuleSet& rules, const std::vector<TListe_File>& files, const std::string& dataFolder) {
  Mp3TagEngine engine;
  engine.DataFolder = dataFolder;
  TrackCounter counter;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int n = counter.Next(files[i]);
    engine.ReadTag(files[i].FullPath);
    const NewValues v = DeriveNewValues(rules, files[i], n, CurrentTagsOf(engine));
    if (!engine.WriteTagV2(files[i].FullPath, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear,
                           v.NewTrack, v.NewGenre, v.NewCategory, v.NewOwner) ||
        !engine.WriteTagV1(files[i].FullPath, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear))
      return false;
    if (i + 1 == files.size() || files[i + 1].FolderPath != files[i].FolderPath) engine.SyncPendingFolders();
  }
  return true;
}

// The core's run over the list without a window, as the headless command
// line drives it: the same steps, journal and syncs as the window's run.
class QuietObserver : public batch::RunObserver {
 public:
  explicit QuietObserver(RuleSet rules) : rules_(std::move(rules)) {}
  RuleSet Rules() override { return rules_; }
  void FileBegins(std::size_t, const TListe_File&) override {}
  void FileWriting(std::size_t, std::size_t) override {}
  void FileEnded(std::size_t, batch::FileOutcome outcome, const NewValues&, Mp3TagEngine::WriteFailure) override {
    failed_ = failed_ || outcome != batch::FileOutcome::Written;
  }
  void Progress(std::size_t, std::size_t) override {}
  void Pump() override {}
  bool StopRequested() override { return false; }
  bool failed() const { return failed_; }

 private:
  RuleSet rules_;
  bool failed_ = false;
};

bool CoreRun(const RuleSet& rules, const std::vector<TListe_File>& files, const std::string& dataFolder) {
  Mp3TagEngine engine;
  engine.DataFolder = dataFolder;
  QuietObserver observer(rules);
  const batch::Summary summary = batch::Run(engine, files, dataFolder + undo::kJournalName, observer);
  return !observer.failed() && summary.written == files.size();
}

// kid3-cli, one process, the same job folder by folder: ID3v2.3, title from
// the file name, the values set, tracks numbered, the ID3v1 tag from it.
std::vector<std::string> Kid3Command() {
  std::vector<std::string> args = {"/usr/bin/kid3-cli"};
  auto c = [&args](const std::string& command) {
    args.push_back("-c");
    args.push_back(command);
  };
  // Its commands time out after 3 s by default, too soon for a folder of a
  // thousand files.
  c("timeout off");
  for (const fs::path& folder : AlbumFolders(WorkPath())) {
    const std::string name = folder.filename().string();
    c("cd \"" + folder.string() + "\"");
    c("select all");
    c("to23");
    c("tag 2");
    c("totag \"%{title}\" 2");
    c("set artist \"" + name + "\"");
    c("set album \"" + name + "\"");
    c("set comment \"" + std::string(kComment) + "\"");
    c("set date 2009");
    c("numbertracks 1");
    c("set genre " + std::string(kGenre));
    c("set work " + std::string(kCategory));
    c("set TOWN ZQ");
    c("syncto 1");
    c("save");
  }
  return args;
}

// A file of the work copy after a job: does it carry the job's values?
bool JobDone() {
  const std::vector<fs::path> files = Mp3Files(WorkPath());
  if (files.empty()) return false;
  Mp3TagEngine check;
  check.ReadTag(files.back().string());
  return check.TagYear == "2009" && check.TagOwner == "ZQ" && check.TagCategory == kCategory &&
         check.TagArtist == files.back().parent_path().filename().string();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int corpusFiles = 200;
  double clipSeconds = 26;
  bool withKid3 = true;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--repeat") == 0 && hasValue) repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--files") == 0 && hasValue) corpusFiles = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) clipSeconds = std::max(0.1, std::atof(argv[++i]));
    else if (std::strcmp(argv[i], "--no-kid3") == 0) withKid3 = false;
  }
  {
    char name[64];
    std::snprintf(name, sizeof name, "corpus_%d_%g", corpusFiles, clipSeconds);
    g_corpusName = name;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The data folder on the corpus's file system, as on most machines.
  fs::create_directories(Root() / "xdg");
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString((Root() / "xdg").string()));

  const std::string script = std::string(QUILLON_SOURCE_DIR) + "/bench/make_corpus.py";
  std::printf("building the corpus in %s (once) ...\n", CorpusPath().c_str());
  std::fflush(stdout);
  if (!RunProcess({"/usr/bin/python3", script, CorpusPath().string(), std::to_string(corpusFiles),
                   std::to_string(clipSeconds)},
                  {}, nullptr)) {
    std::fprintf(stderr, "could not build the corpus (lame, sox, python3-mutagen installed?)\n");
    return 1;
  }
  const std::size_t fileCount = Mp3Files(CorpusPath()).size();

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  PrepareWindow();

  std::vector<double> window, core, alone, plain, synced, kid3;
  std::vector<double> windowCpu, coreCpu, aloneCpu, plainCpu, syncedCpu, kid3Cpu;
  double windowPeak = 0, corePeak = 0, alonePeak = 0, plainPeak = 0, syncedPeak = 0, kid3Peak = 0;
  SyncCounts windowSyncs, coreSyncs, aloneSyncs, plainSyncs, syncedSyncs;
  auto fail = [](const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    return 1;
  };
  for (int round = 0; round < repeat; ++round) {
    if (!FreshCopy()) return fail("copying the corpus");
    LoadWorkCopy();
    if (F_Main->Files.size() != fileCount) return fail("listing the corpus in the window");
    const double cpu0 = OwnCpuSeconds();
    const auto t0 = Clock::now();
    {
      SyncCounts counts;
      SyncCounter counter(&counts);
      F_Main->BTN_Start->click();
      windowSyncs = counts;
    }
    window.push_back(bench::Seconds(Clock::now() - t0));
    windowCpu.push_back(OwnCpuSeconds() - cpu0);
    windowPeak = bench::PeakResidentKiB() / 1024;
    if (!AllWritten(fileCount) || !JobDone()) return fail("the window's run");

    Result r;
    if (!FreshCopy()) return fail("copying the corpus");
    LoadWorkCopy();
    const RuleSet rules = F_Main->RulesFromControls();
    const std::vector<TListe_File> files = F_Main->Files;
    const std::string dataFolder = F_Main->DataFolder;
    if (!RunForked([&] { return EngineAlone(rules, files, dataFolder); }, &r) || !JobDone())
      return fail("the engine alone");
    alone.push_back(r.seconds), aloneCpu.push_back(r.cpuSeconds), alonePeak = r.peakMiB, aloneSyncs = r.syncs;

    if (!FreshCopy()) return fail("copying the corpus");
    if (!RunForked([&] { return CoreRun(rules, files, dataFolder); }, &r) || !JobDone())
      return fail("the core's run without a window");
    core.push_back(r.seconds), coreCpu.push_back(r.cpuSeconds), corePeak = r.peakMiB, coreSyncs = r.syncs;

    if (!FreshCopy() || !RunForked([] { return RewriteAll(false); }, &r)) return fail("rewrite without sync");
    plain.push_back(r.seconds), plainCpu.push_back(r.cpuSeconds), plainPeak = r.peakMiB, plainSyncs = r.syncs;
    if (!FreshCopy() || !RunForked([] { return RewriteAll(true); }, &r)) return fail("rewrite with fsync");
    synced.push_back(r.seconds), syncedCpu.push_back(r.cpuSeconds), syncedPeak = r.peakMiB, syncedSyncs = r.syncs;

    if (withKid3) {
      if (!FreshCopy()) return fail("copying the corpus");
      if (!RunProcess(Kid3Command(), {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"}, &r) || !JobDone())
        return fail("kid3-cli");
      kid3.push_back(r.seconds), kid3Cpu.push_back(r.cpuSeconds), kid3Peak = r.peakMiB;
    }
  }
  DestroyProgramWindows();
  std::error_code ec;
  fs::remove_all(WorkPath(), ec);

  const double noSync = Median(plain), withSync = Median(synced);
  const std::size_t folderCount = AlbumFolders(CorpusPath()).size();
  std::printf("\n%zu MP3 files in %zu folders, %.0f MB; median of %d round(s)\n\n", fileCount, folderCount,
              [] {
                double bytes = 0;
                for (const fs::path& f : Mp3Files(CorpusPath())) bytes += static_cast<double>(fs::file_size(f));
                return bytes / 1e6;
              }(),
              repeat);
  std::printf("%-36s %9s %9s %9s %8s %11s %22s\n", "", "time (s)", "x no sync", "x fsync", "CPU (s)", "peak (MiB)",
              "syncs (file/fs/folder)");
  auto row = [&](const char* name, const std::vector<double>& t, const std::vector<double>& cpu, double peak,
                 const SyncCounts* syncs) {
    if (t.empty()) return;
    char syncText[64] = "-";
    if (syncs) std::snprintf(syncText, sizeof syncText, "%ld (%ld/%ld/%ld)", syncs->Total(), syncs->files,
                             syncs->fileSystems, syncs->folders);
    std::printf("%-36s %9.3f %9.2f %9.2f %8.3f %11.1f %22s\n", name, Median(t), noSync > 0 ? Median(t) / noSync : 0,
                withSync > 0 ? Median(t) / withSync : 0, Median(cpu), peak, syncText);
  };
  row("batch run through the window", window, windowCpu, windowPeak, &windowSyncs);
  row("core run, no window (batch::Run)", core, coreCpu, corePeak, &coreSyncs);
  row("engine alone (same job, no journal)", alone, aloneCpu, alonePeak, &aloneSyncs);
  row("rewrite in C++, no sync", plain, plainCpu, plainPeak, &plainSyncs);
  row("rewrite in C++, one fsync per file", synced, syncedCpu, syncedPeak, &syncedSyncs);
  row("kid3-cli, one process", kid3, kid3Cpu, kid3Peak, nullptr);
  std::printf("\nwindow / engine alone: %.2f (time), %.2f (CPU)", Median(window) / Median(alone),
              Median(windowCpu) / Median(aloneCpu));
  if (!kid3.empty())
    std::printf("   kid3-cli / window: %.2f   kid3-cli / core run: %.2f", Median(kid3) / Median(window),
                Median(kid3) / Median(core));
  std::printf("\nsync budget (one per 16 written files + one per folder + 4): %zu\n",
              fileCount / 16 + folderCount + 4);
  std::printf("targets: window <= 1.5x rewrite without sync (stretch 1.2x), kid3-cli >= 5x window\n");
  return 0;
}
