// The batch run in the window: the core's run over the file list, shown in
// the list items, the "Actual tags ..." panel, the status text and the
// progress bar.
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_run.h"
#include "core/tag_tables.h"
#include "core/write_failure_text.h"
#include "widgets/image_list_box.h"
#include "widgets/panel.h"
#include "widgets/progress_bar.h"
#include "windows/UF_Main.h"
#include "windows/UF_Util_MP3.h"
#include "walk_pump.h"

namespace {

const char* const kWrittenSuffix = "|1";
const char* const kSkippedSuffix = "|2";
const char* const kFailedSuffix = "|3";

std::string Number(std::size_t value) { return FormatInteger(static_cast<std::int32_t>(value), 0); }

}  // namespace

// The window as the run's observer: item i of LBX_File is Files[i], since
// the list cannot change while RunActive is set.
class TF_Main::RunView final : public batch::RunObserver {
 public:
  explicit RunView(TF_Main& w) : w_(w), pump_({w.LBX_File, w.PNL_Before, w.PNL_Process}) {}

  RuleSet Rules() override { return w_.RulesFromControls(); }
  void FileBegins(std::size_t index, const TListe_File&) override {
    // Item i rather than a search by text: the search ignores letter case,
    // and X.mp3 and x.mp3 may stand in one folder.
    w_.LBX_File->SetItemIndex(static_cast<int>(index));
  }
  void FileWriting(std::size_t index, std::size_t total) override {
    w_.PNL_Process->SetCaption("processing " + Number(index + 1) + " / " + Number(total));
  }
  void FileEnded(std::size_t index, batch::FileOutcome outcome, const NewValues& v,
                 Mp3TagEngine::WriteFailure cause) override {
    const int item = static_cast<int>(index);
    const std::string& path = w_.Files[index].FullPath;
    switch (outcome) {
      case batch::FileOutcome::Written:
        w_.LBX_File->SetItem(item, path + kWrittenSuffix);
        w_.ShowActualTags({v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear, v.NewTrack, v.NewGenre,
                           v.NewCategory});
        break;
      case batch::FileOutcome::Skipped:
        w_.LBX_File->SetItem(item, path + kSkippedSuffix);
        break;
      case batch::FileOutcome::Failed:
        // The tooltip says why, until the next rebuild. The panel shows the
        // values meant for the file, as for a written one, until the run
        // ends and the preview reads the file as it is.
        w_.LBX_File->SetItem(item, path + kFailedSuffix);
        w_.LBX_File->SetItemToolTip(item, QString::fromStdString(WriteFailureText(cause)));
        w_.ShowActualTags({v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear, v.NewTrack, v.NewGenre,
                           v.NewCategory});
        break;
    }
  }
  void Progress(std::size_t done, std::size_t) override { w_.PGB_Progression->SetPosition(static_cast<int>(done)); }
  void Pump() override { pump_.Pump(); }
  bool StopRequested() override { return w_.StopRequested; }

 private:
  TF_Main& w_;
  WalkPump pump_;
};

void TF_Main::BTN_StartClick(QObject* /*Sender*/) {
  // A click queued before the button went disabled must not start a second
  // run inside the first.
  if (RunActive || !F_Util_MP3) return;
  const std::optional<platform::FileLock> jobs = batch::LockJobs(DataFolder);
  if (!jobs) {
    services_.showMessage(QString::fromStdString(batch::JobsBusyText()));
    return;
  }
  const WalkLock lock = BeginWalk();
  RebuildList();
  const std::size_t n = Files.size();
  PNL_Process->SetCaption("processing 0 / " + Number(n));
  PGB_Progression->SetMax(static_cast<int>(n));
  PGB_Progression->SetPosition(0);
  F_Util_MP3->DataFolder = DataFolder;
  batch::Summary summary;
  {
    RunView view(*this);
    summary = batch::Run(*F_Util_MP3, Files, UndoJournalFile(), view);
  }
  EndWalk(summary, batch::RunSummaryText(summary), lock);
}

void TF_Main::BTN_StopClick(QObject* /*Sender*/) { StopRequested = true; }
