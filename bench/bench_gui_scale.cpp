// How the whole job through the main window (offscreen) scales with the
// length of the list: 1,000, 10,000 and 100,000 small real MP3 files in
// folders of 100.
//
// For each size: the list filled from the folder field (scan and rebuild),
// the run ("start", every file written: title from the file name, artist and
// album from the folder, numbering, fixed comment and year), then the undo of
// that run, which puts the seed tags back so the next invocation finds the
// same tree. Each step reports its wall time and the process's CPU (user +
// system). The cost of a file must not grow with the list: the table at the
// end gives the run's CPU per file at each size and the ratio of the largest
// to the smallest.
//
// BM_StartUpToFilledList times a start-up whose stored folder holds 100,000
// files, from the window's creation to a laid-out list, while a 10 ms timer
// asks the event loop to answer: the longest wait between two of its ticks
// is how long the window stood deaf. It also reports how much the filled
// list adds to the peak resident memory of the same start-up with an empty
// list.
//
// QUILLON_BENCH_UNDO_UP_TO=N leaves out the undo for lists longer than N
// files (an undo whose cost grows with the list can take hours at 100,000).
// Each size's row is printed as soon as it is measured.
//
// The files are a short clip that sox and lame encode once, each with a
// small ID3v2.3 tag in front. The tree lies under the system's temporary
// folder and is kept for later invocations (about 450 MB for all sizes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "window_bench.h"
#include "widgets/browse_edit.h"
#include "widgets/image_list_box.h"
#include "widgets/radio_group.h"
#include "widgets/text_edit.h"
#include "windows/UF_Main.h"
#include "windows/UF_Util_MP3.h"

namespace {

using bench::PeakResidentKiB;
using bench::Seconds;

namespace fs = std::filesystem;

constexpr int kFilesPerFolder = 100;

const fs::path& BenchRoot() {
  static const fs::path root = fs::temp_directory_path() / "quillon_bench_gui_scale";
  return root;
}

// The process's CPU seconds so far: in the program, and in the kernel on its
// behalf (the writes and syncs).
std::pair<double, double> CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {s(usage.ru_utime), s(usage.ru_stime)};
}

// Wall and CPU seconds of one step; `cpu` is user + system.
struct Cost {
  double wall = 0, cpu = 0, user = 0;
};

template <typename F>
Cost Measure(F&& step) {
  const auto [user0, system0] = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  step();
  Cost c;
  c.wall = Seconds(std::chrono::steady_clock::now() - t0);
  const auto [user1, system1] = CpuSeconds();
  c.user = user1 - user0;
  c.cpu = c.user + (system1 - system0);
  return c;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A syncsafe 28-bit size.
std::string Syncsafe(std::size_t n) {
  std::string out;
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<char>((n >> shift) & 0x7F));
  return out;
}

// The bytes every file of the tree starts as: an ID3v2.3 tag with a title and
// 256 bytes of padding, then a short clip encoded by lame. Empty when sox or
// lame is missing.
std::string FileBytes() {
  const fs::path clip = BenchRoot() / "clip.mp3";
  if (!fs::exists(clip)) {
    fs::create_directories(BenchRoot());
    const fs::path wav = BenchRoot() / "clip.wav";
    const std::string make = "sox -q -n -r 22050 -c 1 '" + wav.string() + "' synth 0.5 sine 440 >/dev/null 2>&1";
    std::string encode = "lame --quiet -b 32 '";
    encode += wav.string();
    encode += "' '";
    encode += clip.string();
    encode += "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 || std::system(encode.c_str()) != 0) return {};
  }
  const std::string audio = ReadAll(clip);
  if (audio.empty()) return {};
  const std::string title = std::string(1, '\0') + "seed";
  std::string frame = "TIT2";
  frame += std::string{0, 0, 0, static_cast<char>(title.size()), 0, 0};
  frame += title;
  const std::size_t tagBody = frame.size() + 256;
  std::string bytes = "ID3";
  bytes += std::string{3, 0, 0};
  bytes += Syncsafe(tagBody);
  bytes += frame;
  bytes += std::string(256, '\0');
  bytes += audio;
  return bytes;
}

// Builds <root>/tree<files>/dNNNN/fNNN.mp3 once; later invocations reuse it.
// Empty when the clip cannot be made.
std::string Tree(int files) {
  const fs::path tree = BenchRoot() / ("tree" + std::to_string(files));
  const fs::path done = tree / ".complete";
  if (!fs::exists(done)) {
    const std::string bytes = FileBytes();
    if (bytes.empty()) return {};
    fs::remove_all(tree);
    for (int d = 0; d * kFilesPerFolder < files; ++d) {
      char name[16];
      std::snprintf(name, sizeof name, "d%04d", d);
      const fs::path folder = tree / name;
      fs::create_directories(folder);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        char file[16];
        std::snprintf(file, sizeof file, "f%03d.mp3", f);
        std::ofstream(folder / file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
    }
    std::ofstream(done.string());
  }
  return tree.string();
}

MainWindowServices Services() {
  MainWindowServices services;
  services.showMessage = [](const QString&) {};
  services.openUrl = [](const QString&) {};
  services.confirm = [](const QString&) { return true; };
  services.placementFile = (BenchRoot() / "placement.ini").string();
  return services;
}

// Creates, shows and activates the windows: the stored folder is scanned.
void StartUp() {
  CreateProgramWindows(Services());
  F_Main->show();
  F_Main->activateWindow();
  F_Main->FormActivate(F_Main);
  // The list lays itself out and paints at the next turn of the loop.
  QApplication::processEvents();
  QApplication::processEvents();
}


void EnsureWindow() {
  if (F_Main) return;
  StartUp();
  bench::SetJobRules();
}

bool AllItems(int image, std::size_t count) {
  if (static_cast<std::size_t>(F_Main->LBX_File->Count()) != count) return false;
  for (int i = 0; i < F_Main->LBX_File->Count(); ++i)
    if (ImageListBox::ItemImage(F_Main->LBX_File->Item(i)) != image) return false;
  return true;
}

struct Row {
  Cost fill, run, undo;
  bool undone = false;
  double runPeakMiB = 0, peakMiB = 0;
};

bool UndoMeasured(int files) {
  const QByteArray limit = qgetenv("QUILLON_BENCH_UNDO_UP_TO");
  return limit.isEmpty() || files <= limit.toInt();
}

void PrintHeader() {
  std::printf("%8s | %9s %9s | %8s %9s %9s %11s %11s %8s | %8s %9s %11s %8s\n", "files", "fill s", "fill cpu",
              "run s", "files/s", "run cpu", "cpu us/file", "user us/f", "peak MiB", "undo s", "undo cpu", "cpu us/file",
              "peak MiB");
}

void PrintRow(int files, const Row& r) {
  const double n = files;
  std::printf("%8d | %9.2f %9.2f | %8.2f %9.0f %9.2f %11.1f %11.1f %8.1f | ", files, r.fill.wall, r.fill.cpu,
              r.run.wall, n / r.run.wall, r.run.cpu, r.run.cpu / n * 1e6, r.run.user / n * 1e6, r.runPeakMiB);
  if (r.undone) {
    std::printf("%8.2f %9.2f %11.1f %8.1f\n", r.undo.wall, r.undo.cpu, r.undo.cpu / n * 1e6, r.peakMiB);
  } else {
    std::printf("%8s %9s %11s %8s\n", "-", "-", "-", "-");
  }
  std::fflush(stdout);
}
std::map<int, Row>& Rows() {
  static std::map<int, Row> rows;
  return rows;
}

struct StartUpFigures {
  double seconds = 0, deafMs = 0, ticks = 0, emptyPeakMiB = 0, filledPeakMiB = 0;
  bool measured = false;
};
StartUpFigures& StartUpResult() {
  static StartUpFigures figures;
  return figures;
}

void BM_StartUpToFilledList(benchmark::State& state) {
  const std::string tree = Tree(100000);
  if (tree.empty()) {
    state.SkipWithError("sox or lame could not make the clip");
    return;
  }
  StartUpFigures& out = StartUpResult();
  for (auto _ : state) {
    // A start-up with an empty list first (the default folder is the data
    // folder), for the baseline peak; then the folder stored for the next.
    DestroyProgramWindows();
    fs::remove(BenchRoot() / "xdg" / "_data_Quillon" / "datas.ini");
    StartUp();
    out.emptyPeakMiB = PeakResidentKiB() / 1024;
    F_Main->DED_Folder->SetPath(tree);
    F_Main->FormClose(F_Main);
    DestroyProgramWindows();
    QApplication::processEvents();

    QElapsedTimer sinceTick;
    double longest = 0, ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
      ++ticks;
      sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();
    const Cost c = Measure(StartUp);
    longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    ticker.stop();
    if (F_Main->LBX_File->Count() != 100000) state.SkipWithError("the list is not filled");
    out.seconds = c.wall;
    out.deafMs = longest;
    out.ticks = ticks;
    out.filledPeakMiB = PeakResidentKiB() / 1024;
    out.measured = true;
    state.SetIterationTime(c.wall);
    bench::SetJobRules();
  }
  state.counters["start_to_list_s"] = out.seconds;
  state.counters["longest_deaf_ms"] = out.deafMs;
  state.counters["ticks"] = out.ticks;
  state.counters["peak_empty_MiB"] = out.emptyPeakMiB;
  state.counters["peak_filled_MiB"] = out.filledPeakMiB;
}
BENCHMARK(BM_StartUpToFilledList)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_FullJob(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string tree = Tree(files);
  if (tree.empty()) {
    state.SkipWithError("sox or lame could not make the clip");
    return;
  }
  EnsureWindow();
  // The first job of the process loads what every later one finds ready
  // (fonts, glyphs, code): done once, untimed, on the smallest tree, so that
  // the smallest size is not charged for it.
  static bool warmedUp = false;
  if (!warmedUp) {
    warmedUp = true;
    const std::string small = Tree(1000);
    F_Main->BTN_Clear_ListeClick(F_Main);
    F_Main->DED_Folder->SetPath(small);
    F_Main->DED_FolderBrowse(F_Main);
    F_Main->BTN_Start->click();
    F_Main->ACT_UndoExecute(F_Main);
    QApplication::processEvents();
  }
  // A small job is measured several times and each step's least cost kept:
  // on a shared machine one second of CPU moves by a third from one job to
  // the next, which would swamp the per-file figure the sizes are compared on.
  const int repeats = files <= 1000 ? 5 : 1;
  const auto least = [](Cost& kept, const Cost& c, bool first) {
    if (first || c.wall < kept.wall) kept.wall = c.wall;
    if (first || c.cpu < kept.cpu) {
      kept.cpu = c.cpu;
      kept.user = c.user;
    }
  };
  Row row;
  for (auto _ : state) {
    for (int repeat = 0; repeat < repeats; ++repeat) {
      const bool first = repeat == 0;
      F_Main->BTN_Clear_ListeClick(F_Main);
      F_Main->DED_Folder->SetPath(tree);
      least(row.fill, Measure([] {
              F_Main->DED_FolderBrowse(F_Main);
              QApplication::processEvents();
            }),
            first);
      least(row.run, Measure([] {
              F_Main->BTN_Start->click();
              QApplication::processEvents();
            }),
            first);
      if (!AllItems(1, static_cast<std::size_t>(files))) state.SkipWithError("a file was not written");
      row.runPeakMiB = PeakResidentKiB() / 1024;
      // The undo puts the seed tags back: the tree is as it was for the next
      // job and the next invocation.
      row.undone = UndoMeasured(files);
      if (row.undone) {
        least(row.undo, Measure([] {
                F_Main->ACT_UndoExecute(F_Main);
                QApplication::processEvents();
              }),
              first);
        if (!AllItems(0, static_cast<std::size_t>(files))) state.SkipWithError("a file was not restored");
      }
    }
    row.peakMiB = PeakResidentKiB() / 1024;
    state.SetIterationTime(row.run.wall);
  }
  Rows()[files] = row;
  PrintHeader();
  PrintRow(files, row);
  const double n = files;
  state.counters["fill_s"] = row.fill.wall;
  state.counters["run_s"] = row.run.wall;
  state.counters["run_cpu_s"] = row.run.cpu;
  state.counters["files_per_s"] = row.run.wall > 0 ? n / row.run.wall : 0;
  state.counters["cpu_us_per_file"] = row.run.cpu / n * 1e6;
  state.counters["run_peak_MiB"] = row.runPeakMiB;
  if (row.undone) {
    state.counters["undo_s"] = row.undo.wall;
    state.counters["undo_cpu_s"] = row.undo.cpu;
  }
  state.counters["peak_MiB"] = row.peakMiB;
}
BENCHMARK(BM_FullJob)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void PrintTable() {
  const std::map<int, Row>& rows = Rows();
  if (!rows.empty()) {
    std::printf("\n");
    PrintHeader();
    for (const auto& [files, r] : rows) PrintRow(files, r);
    if (rows.size() > 1) {
      const auto& [small, s] = *rows.begin();
      const auto& [large, l] = *rows.rbegin();
      const double perFile = (l.run.cpu / large) / (s.run.cpu / small);
      std::printf("run CPU per file at %d / at %d: %.2f (target at most 1.2; in the program alone: %.2f)", large,
                  small, perFile, (l.run.user / large) / (s.run.user / small));
      if (s.undone && l.undone) std::printf("; undo: %.2f", (l.undo.cpu / large) / (s.undo.cpu / small));
      std::printf("\n");
    }
  }
  const StartUpFigures& u = StartUpResult();
  if (u.measured)
    std::printf(
        "start-up to a laid-out list of 100000 files: %.2f s, longest wait between 10 ms ticks %.0f ms (%.0f "
        "ticks); peak %.1f MiB with the list, %.1f MiB with an empty list (+%.1f MiB)\n",
        u.seconds, u.deafMs, u.ticks, u.filledPeakMiB, u.emptyPeakMiB, u.filledPeakMiB - u.emptyPeakMiB);
}

}  // namespace

int main(int argc, char** argv) {
  // The data folder (and the tag writer's temporary file) on the tree's file
  // system, with no settings left from an earlier invocation.
  fs::remove(BenchRoot() / "xdg" / "_data_Quillon" / "datas.ini");
  const int status = bench::RunWindowBenchmarks(argc, argv, BenchRoot() / "xdg");
  if (status == 0) PrintTable();
  return status;
}
