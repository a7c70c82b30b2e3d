// The review window over 100,000 small tagged files, against reading the
// same tags with the engine alone in the same run.
//
// The tree: 1,000 folders of 100 files, each an ID3v2.3 tag of five frames
// and a little audio (built once, then reused; the page cache is warm). The
// rules: title from the file name, artist and album from the folder, tracks
// numbered, skip the files already tagged.
//
// Reported per opening of the review (counters):
//   open_ms          the window constructed and shown (ACT_Review's work)
//   first_screen_ms  from the trigger until every row on the first screen
//                    is planned and drawn
//   full_s           until every row is planned
//   x_engine         full_s against the engine reading the same tags alone
//   max_stall_ms     the longest the event loop waited between two turns
//                    while the review filled (the main window's latency)
//   rules_ms         a rule changed after the fill: until every row is
//                    planned again (from the tags read, without reading)
//   sort_title_ms    the table sorted by the title (a click on its header)
//   sort_path_ms     the same by the path
//   search_ms        a search text that keeps one file in a hundred
//   scroll_paint_ms  one page scrolled and drawn, averaged over 200 pages
//                    spread over the table
//   review_MiB       heap memory the filled review (window, table, rows)
//                    holds
//   peak_MiB         the process's peak resident memory
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "window_bench.h"
#include "core/mp3_tag_engine.h"
#include "core/review.h"
#include "widgets/browse_edit.h"
#include "widgets/radio_group.h"
#include "windows/UF_Main.h"
#include "windows/UF_Review.h"
#include "windows/UF_Util_MP3.h"

namespace {

using bench::Name;
using bench::PeakResidentKiB;
using bench::Seconds;
namespace fs = std::filesystem;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

const fs::path& BenchRoot() {
  static const fs::path root = fs::temp_directory_path() / "quillon_bench_gui_review";
  return root;
}

fs::path TreePath() { return BenchRoot() / "tree"; }

std::string Frame(const char* id, const std::string& text) {
  const std::size_t n = text.size() + 1;
  std::string f = id;
  f += std::string{0, 0, static_cast<char>(n >> 8), static_cast<char>(n & 0xFF), 0, 0, 0};
  return f + text;
}

// Builds <root>/tree/Artist NNNN/NN Song NNNNNN.mp3 once.
void BuildTree() {
  const fs::path done = TreePath() / ".complete";
  if (fs::exists(done)) return;
  fs::remove_all(TreePath());
  const std::string audio = std::string("\xFF\xFB\x90\x64", 4) + std::string(252, 'a');
  int n = 0;
  for (int d = 0; d < kFolders; ++d) {
    const fs::path folder = TreePath() / Name("Artist %04d", d);
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f, ++n) {
      const std::string frames = Frame("TIT2", Name("Song %06d", n)) + Frame("TPE1", Name("Artist %04d", d)) +
                                 Frame("TALB", "Album " + std::to_string(d % 37)) +
                                 Frame("TRCK", std::to_string(f + 1)) + Frame("TCON", "Rock");
      const std::size_t s = frames.size();
      std::string bytes = "ID3";
      bytes += std::string{3,
                           0,
                           0,
                           static_cast<char>((s >> 21) & 0x7F),
                           static_cast<char>((s >> 14) & 0x7F),
                           static_cast<char>((s >> 7) & 0x7F),
                           static_cast<char>(s & 0x7F)};
      bytes += frames + audio;
      std::ofstream(folder / (Name("%02d ", f + 1) + Name("Song %06d.mp3", n)), std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  std::ofstream(done.string());
}

// The heap's bytes in use, in KiB: what a structure holds, whatever memory
// the process freed before and kept.
double HeapInUseKiB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / 1024;
}

void PrepareWindow() {
  if (F_Main) return;
  BuildTree();
  MainWindowServices services;
  services.showMessage = [](const QString&) {};
  services.openUrl = [](const QString&) {};
  services.placementFile = (BenchRoot() / "placement.ini").string();
  CreateProgramWindows(services);
  F_Main->show();
  F_Main->FormActivate(F_Main);
  F_Main->RGP_Nom_Titre->SetItemIndex(1);
  F_Main->RGP_Nom_Artiste->SetItemIndex(1);
  F_Main->RGP_Nom_Album->SetItemIndex(1);
  F_Main->RGP_Nom_Track->SetItemIndex(1);
  F_Main->RGP_Tag->SetItemIndex(1);
  F_Main->BTN_Clear_ListeClick(F_Main);
  F_Main->DED_Folder->SetPath(TreePath().string());
  F_Main->DED_FolderBrowse(F_Main);
}

// Reading every file's tag with an engine, no window: the baseline.
double EngineAloneSeconds() {
  Mp3TagEngine engine;
  const auto t0 = std::chrono::steady_clock::now();
  for (const TListe_File& f : F_Main->Files) engine.ReadTag(f.FullPath);
  return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_EngineReadsTheTags(benchmark::State& state) {
  PrepareWindow();
  double total = 0;
  for (auto _ : state) {
    const double s = EngineAloneSeconds();
    total += s;
    state.SetIterationTime(s);
  }
  state.counters["files"] = static_cast<double>(F_Main->Files.size());
  state.counters["us_per_file"] =
      total * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(F_Main->Files.size());
}
BENCHMARK(BM_EngineReadsTheTags)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// The core review alone, filled in one go: what the window adds is the rest.
void BM_ReviewCoreFills(benchmark::State& state) {
  PrepareWindow();
  const RuleSet rules = F_Main->RulesFromControls();
  double construct = 0, heap = 0;
  for (auto _ : state) {
    const double heapBefore = HeapInUseKiB();
    const auto t0 = std::chrono::steady_clock::now();
    review::Review r(F_Main->Files, rules);
    construct += Seconds(std::chrono::steady_clock::now() - t0);
    Mp3TagEngine engine;
    while (!r.Done()) r.Step(engine, 1024);
    heap += HeapInUseKiB() - heapBefore;
    benchmark::DoNotOptimize(r.GetCounts().write);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["construct_ms"] = construct / n * 1e3;
  state.counters["heap_MiB"] = heap / n / 1024;
}
BENCHMARK(BM_ReviewCoreFills)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ReviewWindowFills(benchmark::State& state) {
  PrepareWindow();
  const double engineAlone = EngineAloneSeconds();
  double open = 0, firstScreen = 0, full = 0, stall = 0, rules = 0, scroll = 0, added = 0;
  double sortTitle = 0, sortPath = 0, search = 0;
  for (auto _ : state) {
    QApplication::processEvents();
    const double heapBefore = HeapInUseKiB();
    // The event loop's turns, seen from a zero timer of the main window's.
    const auto t0 = std::chrono::steady_clock::now();
    QElapsedTimer sinceTurn;
    double longest = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
      longest = std::max(longest, static_cast<double>(sinceTurn.nsecsElapsed()) / 1e6);
      sinceTurn.restart();
    });

    F_Main->ACT_Review->trigger();
    const auto t1 = std::chrono::steady_clock::now();
    TF_Review* r = F_Main->Review();
    sinceTurn.start();
    turns.start();
    QTableView* table = r->STG_Review;
    const auto onScreen = [table] {
      const int last = table->rowAt(table->viewport()->height() - 1);
      return static_cast<std::size_t>(last < 0 ? table->model()->rowCount() : last + 1);
    };
    while (r->Rows().Planned() < onScreen()) QApplication::processEvents();
    table->viewport()->repaint();
    const auto t2 = std::chrono::steady_clock::now();
    while (!r->Filled()) QApplication::processEvents();
    const auto t3 = std::chrono::steady_clock::now();
    turns.stop();
    added += HeapInUseKiB() - heapBefore;

    // A rule changes: every row is planned again from the tags read.
    const auto t4 = std::chrono::steady_clock::now();
    F_Main->RGP_Nom_Titre->SetItemIndex(0);
    while (!r->Filled()) QApplication::processEvents();
    const auto t5 = std::chrono::steady_clock::now();
    F_Main->RGP_Nom_Titre->SetItemIndex(1);
    while (!r->Filled()) QApplication::processEvents();

    // Sorted by the title, by the path, then filtered and searched; each
    // until the table shows the rows again.
    const auto t8 = std::chrono::steady_clock::now();
    r->STG_Review->sortByColumn(review::kColumnFirstField + review::Title, Qt::AscendingOrder);
    const auto t9 = std::chrono::steady_clock::now();
    r->STG_Review->sortByColumn(review::kColumnFile, Qt::DescendingOrder);
    const auto t10 = std::chrono::steady_clock::now();
    r->EDT_Search->setText("Song 0000");
    const auto t11 = std::chrono::steady_clock::now();
    r->EDT_Search->clear();
    r->STG_Review->sortByColumn(review::kColumnPosition, Qt::AscendingOrder);
    sortTitle += Seconds(t9 - t8);
    sortPath += Seconds(t10 - t9);
    search += Seconds(t11 - t10);

    // Pages spread over the whole table, each scrolled to and drawn.
    QScrollBar* bar = table->verticalScrollBar();
    constexpr int kPages = 200;
    const auto t6 = std::chrono::steady_clock::now();
    for (int p = 0; p < kPages; ++p) {
      bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * p / (kPages - 1)));
      table->viewport()->repaint();
    }
    const auto t7 = std::chrono::steady_clock::now();

    open += Seconds(t1 - t0);
    firstScreen += Seconds(t2 - t0);
    full += Seconds(t3 - t0);
    stall = std::max(stall, longest);
    rules += Seconds(t5 - t4);
    scroll += Seconds(t7 - t6) / kPages;
    state.SetIterationTime(Seconds(t3 - t0));
    if (r->Rows().GetCounts().planned != F_Main->Files.size()) state.SkipWithError("not every row was planned");
    r->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(F_Main->Files.size());
  state.counters["open_ms"] = open / n * 1e3;
  state.counters["first_screen_ms"] = firstScreen / n * 1e3;
  state.counters["full_s"] = full / n;
  state.counters["engine_alone_s"] = engineAlone;
  state.counters["x_engine"] = engineAlone > 0 ? full / n / engineAlone : 0;
  state.counters["max_stall_ms"] = stall;
  state.counters["rules_ms"] = rules / n * 1e3;
  state.counters["scroll_paint_ms"] = scroll / n * 1e3;
  state.counters["sort_title_ms"] = sortTitle / n * 1e3;
  state.counters["sort_path_ms"] = sortPath / n * 1e3;
  state.counters["search_ms"] = search / n * 1e3;
  state.counters["review_MiB"] = added / n / 1024;
  state.counters["peak_MiB"] = PeakResidentKiB() / 1024;
}
BENCHMARK(BM_ReviewWindowFills)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWindowBenchmarks(argc, argv, BenchRoot() / "xdg");
}
