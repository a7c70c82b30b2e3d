// The main() of a benchmark that drives the main window offscreen.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <filesystem>

#include "windows/UF_Main.h"

namespace bench {

// Runs the registered benchmarks in a QApplication, offscreen unless the
// caller's environment names a platform, with the program's data folder
// under `dataHome` (on the file system of the files the benchmark writes,
// so the tag writer's temporary files are too). Destroys the program's
// windows afterwards. 1 for an unrecognised argument, else 0.
inline int RunWindowBenchmarks(int argc, char** argv, const std::filesystem::path& dataHome) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::filesystem::create_directories(dataHome);
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome.string()));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyProgramWindows();
  return 0;
}

}  // namespace bench
