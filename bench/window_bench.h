// What the benchmarks that drive the main window offscreen share: their
// main(), and the rules of the job they time.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <filesystem>

#include "widgets/radio_group.h"
#include "widgets/text_edit.h"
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

// The job every window benchmark times, set in the window's controls:
// title from the file name, artist and album from the folder, a fixed
// comment and year, numbering, every file written.
inline void SetJobRules() {
  F_Main->RGP_Nom_Titre->SetItemIndex(1);
  F_Main->RGP_Nom_Artiste->SetItemIndex(1);
  F_Main->RGP_Nom_Album->SetItemIndex(1);
  F_Main->RGP_Nom_Comment->SetItemIndex(1);
  F_Main->EDT_Nom_Comment_Text->SetText("Ripped for the archive");
  F_Main->RGP_Nom_Date->SetItemIndex(1);
  F_Main->EDT_Nom_Date->SetText("2009");
  F_Main->RGP_Nom_Track->SetItemIndex(1);
  F_Main->RGP_Nom_Genre->SetItemIndex(0);
  F_Main->RGP_Nom_Category->SetItemIndex(0);
  F_Main->RGP_Tag->SetItemIndex(0);
}

}  // namespace bench
