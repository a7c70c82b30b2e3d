// The headless front end (`quillon --run`) against the engine alone doing
// the same job with the journal on (the same syncs), on the corpus of
// bench_gui_peers (200 real MP3 files of about 1 MB, built once by
// bench/make_corpus.py); then the headless run's peak memory over 1,000 and
// over 10,000 small files, to show that nothing but the file list grows
// with the number of files.
//
//   bench_headless [--repeat N]     (median of N rounds, 3 by default)
//
// Every job runs in a child process of its own, so that its wall time, CPU
// time and peak memory are its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/file_list.h"
#include "core/mp3_tag_engine.h"
#include "core/rules.h"
#include "core/undo_journal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path& Root() {
  static const fs::path root = fs::temp_directory_path() / "quillon_bench_headless";
  return root;
}

struct Result {
  double seconds = 0, cpuSeconds = 0, peakMiB = 0;
};

double CpuSeconds(const struct rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `work` in a child (a function, or argv when `args` is not empty).
bool Measure(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::function<bool()>& work, Result& result) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    if (args.empty()) ::_exit(work() ? 0 : 1);
    if (std::FILE* null = std::fopen("/dev/null", "w")) ::dup2(::fileno(null), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  result.seconds = bench::Seconds(Clock::now() - t0);
  result.cpuSeconds = CpuSeconds(usage);
  result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<TListe_File> Files(const fs::path& root) {
  std::vector<TListe_File> files;
  ScanFolder(
      root.string(),
      [&files](std::string path) {
        TListe_File e;
        e.FullPath = std::move(path);
        files.push_back(std::move(e));
      },
      [] { return true; });
  for (TListe_File& e : files) DeriveEntryFields(e);
  return files;
}

// The job of bench_gui_peers as stored settings: title from the file name,
// artist and album from the folder, a comment, a year, track numbers, genre
// and category from the lists, every file written.
void WriteSettings(const fs::path& file, const fs::path& folder) {
  std::ofstream out(file);
  out << "[integer]\nRGP_Nom_Titre=1\nRGP_Nom_Artiste=1\nRGP_Nom_Album=1\nRGP_Nom_Comment=1\nRGP_Nom_Date=1\n"
         "RGP_Nom_Track=1\nRGP_Nom_Genre=2\nRGP_Nom_Category=2\nRGP_Tag=0\n"
         "[string]\nEDT_Nom_Comment_Text=Ripped for the archive\nEDT_Nom_Date=2009\n"
         "CBX_Nom_Genre_List=Jazz\nCBX_Nom_Category_List=Music\nDED_Folder="
      << folder.string() << "\n";
}

RuleSet JobRules() {
  RuleSet r;
  r.RGP_Nom_Titre = r.RGP_Nom_Artiste = r.RGP_Nom_Album = 1;
  r.RGP_Nom_Comment = r.RGP_Nom_Date = r.RGP_Nom_Track = 1;
  r.EDT_Nom_Comment_Text = "Ripped for the archive";
  r.EDT_Nom_Date = 2009;
  r.RGP_Nom_Genre = r.RGP_Nom_Category = 2;
  r.CBX_Nom_Genre_List = "Jazz";
  r.CBX_Nom_Category_List = "Music";
  r.RGP_Tag = 0;
  return r;
}

// The engine alone: read, derive, write both tags with the journal on, one
// folder sync per folder.
bool EngineWithJournal(const fs::path& root, const std::string& dataFolder) {
  const std::vector<TListe_File> files = Files(root);
  const RuleSet rules = JobRules();
  Mp3TagEngine engine;
  engine.DataFolder = dataFolder;
  undo::Writer journal(dataFolder + undo::kJournalName);
  engine.Journal = &journal;
  TrackCounter counter;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int n = counter.Next(files[i]);
    engine.ReadTag(files[i].FullPath);
    const NewValues v = DeriveNewValues(rules, files[i], n, CurrentTagsOf(engine));
    if (!engine.WriteTagV2(files[i].FullPath, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear,
                           v.NewTrack, v.NewGenre, v.NewCategory, v.NewOwner))
      return false;
    (void)engine.WriteTagV1(files[i].FullPath, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear);
    if (i + 1 == files.size() || files[i + 1].FolderPath != files[i].FolderPath) engine.SyncPendingFolders();
  }
  engine.Journal = nullptr;
  return journal.Finish();
}

bool FreshCopy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  fs::remove(to / ".complete", ec);
  ::sync();
  return !ec;
}

// `count` small real-looking MP3 files (an MPEG frame header and filler) in
// folders of 100.
void SmallFiles(const fs::path& root, int count) {
  if (fs::exists(root / ".complete")) return;
  std::string bytes = "\xFF\xFB\x90\x00";
  bytes.append(2000, '\x55');
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / ("Album " + std::to_string(i / 100));
    fs::create_directories(folder);
    std::ofstream(folder / (std::to_string(i % 100) + " Song.mp3"), std::ios::binary) << bytes;
  }
  std::ofstream(root / ".complete") << "";
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  const std::string program = QUILLON_PROGRAM;
  const fs::path corpus = fs::temp_directory_path() / "quillon_bench_peers" / "corpus";
  if (!fs::exists(corpus / ".complete")) {
    std::printf("building the corpus in %s (once) ...\n", corpus.c_str());
    std::fflush(stdout);
    Result ignored;
    if (!Measure({"/usr/bin/python3", std::string(QUILLON_SOURCE_DIR) + "/bench/make_corpus.py", corpus.string(),
                  "200"},
                 {}, nullptr, ignored)) {
      std::fprintf(stderr, "could not build the corpus\n");
      return 1;
    }
  }
  fs::create_directories(Root());
  const fs::path work = Root() / "work";
  const fs::path xdg = Root() / "xdg";
  const std::string dataFolder = (xdg / "_data_Quillon").string() + "/";
  fs::create_directories(dataFolder);
  const fs::path settings = Root() / "job.ini";
  WriteSettings(settings, work);
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + xdg.string()};

  std::vector<double> headless, headlessCpu, alone, aloneCpu;
  double headlessPeak = 0, alonePeak = 0;
  for (int round = 0; round < repeat; ++round) {
    Result r;
    if (!FreshCopy(corpus, work) ||
        !Measure({program, "--run", "--settings", settings.string(), work.string()}, env, nullptr, r)) {
      std::fprintf(stderr, "the headless run failed\n");
      return 1;
    }
    headless.push_back(r.seconds), headlessCpu.push_back(r.cpuSeconds), headlessPeak = r.peakMiB;
    if (!FreshCopy(corpus, work) || !Measure({}, {}, [&] { return EngineWithJournal(work, dataFolder); }, r)) {
      std::fprintf(stderr, "the engine alone failed\n");
      return 1;
    }
    alone.push_back(r.seconds), aloneCpu.push_back(r.cpuSeconds), alonePeak = r.peakMiB;
  }
  std::printf("200 real MP3 files, the full job, median of %d\n", repeat);
  std::printf("%-36s %9s %9s %9s %10s\n", "job", "wall s", "x engine", "CPU s", "peak MiB");
  const double base = Median(alone);
  std::printf("%-36s %9.3f %9.2f %9.3f %10.1f\n", "engine alone, journal on", base, 1.0, Median(aloneCpu),
              alonePeak);
  std::printf("%-36s %9.3f %9.2f %9.3f %10.1f\n", "quillon --run (headless)", Median(headless),
              Median(headless) / base, Median(headlessCpu), headlessPeak);

  std::printf("\nheadless peak memory by number of small files\n");
  double peaks[2] = {0, 0};
  const int counts[2] = {1000, 10000};
  for (int k = 0; k < 2; ++k) {
    const fs::path source = Root() / ("small" + std::to_string(counts[k]));
    SmallFiles(source, counts[k]);
    Result r;
    if (!FreshCopy(source, work) ||
        !Measure({program, "--run", "--settings", settings.string(), work.string()}, env, nullptr, r)) {
      std::fprintf(stderr, "the headless run over %d files failed\n", counts[k]);
      return 1;
    }
    peaks[k] = r.peakMiB;
    std::printf("%6d files: %7.2f s, peak %6.1f MiB\n", counts[k], r.seconds, r.peakMiB);
  }
  std::printf("growth from 1,000 to 10,000 files: %.1f MiB\n", peaks[1] - peaks[0]);
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
