// Undo of the last run in the window: the core's undo walk, shown in the
// list items, the status text and the progress bar.
#include <QAction>
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/batch_run.h"
#include "core/tag_tables.h"
#include "core/undo_journal.h"
#include "widgets/image_list_box.h"
#include "widgets/panel.h"
#include "widgets/progress_bar.h"
#include "windows/UF_Main.h"
#include "windows/UF_Util_MP3.h"
#include "walk_pump.h"

namespace {

const char* const kPendingSuffix = "|0";

std::string Number(std::size_t value) { return FormatInteger(static_cast<std::int32_t>(value), 0); }

}  // namespace

// The window as the undo's observer. The list cannot change while
// RunActive is set: item j is Files[j], and the paths the index below views
// stay in place.
class TF_Main::UndoView final : public batch::UndoObserver {
 public:
  explicit UndoView(TF_Main& w) : w_(w), pump_({w.LBX_File, w.PNL_Process}) {
    // The items of each path: the first in firstItemOf_, each next one
    // chained through nextItem_; no copy of the paths.
    const std::size_t items = std::min(w.Files.size(), static_cast<std::size_t>(std::max(w.LBX_File->Count(), 0)));
    nextItem_.assign(items, -1);
    firstItemOf_.reserve(items);
    for (std::size_t j = items; j-- > 0;) {
      auto [it, added] = firstItemOf_.try_emplace(w.Files[j].FullPath, static_cast<int>(j));
      if (!added) {
        nextItem_[j] = it->second;
        it->second = static_cast<int>(j);
      }
    }
  }

  void FileBegins(std::size_t index, const std::string&, std::size_t total) override {
    w_.PNL_Process->SetCaption("restoring " + Number(index + 1) + " / " + Number(total));
  }
  void FileEnded(std::size_t, const std::string& path, undo::Outcome outcome) override {
    // A restored file reads pending again; any other outcome leaves the
    // item as it is and says why in its tooltip.
    const bool restored = outcome == undo::Outcome::Restored || outcome == undo::Outcome::AlreadyOld;
    const std::string item = restored ? path + kPendingSuffix : std::string();
    const QString tip = restored ? QString() : QString::fromStdString(batch::UndoOutcomeText(outcome));
    if (auto it = firstItemOf_.find(path); it != firstItemOf_.end()) {
      for (int j = it->second; j >= 0; j = nextItem_[static_cast<std::size_t>(j)]) {
        if (!item.empty()) w_.LBX_File->SetItem(j, item);
        w_.LBX_File->SetItemToolTip(j, tip);
      }
    }
  }
  void Progress(std::size_t done, std::size_t total) override {
    w_.PGB_Progression->SetMax(static_cast<int>(total));
    w_.PGB_Progression->SetPosition(static_cast<int>(done));
  }
  void Pump() override { pump_.Pump(); }
  bool StopRequested() override { return w_.StopRequested; }

 private:
  TF_Main& w_;
  std::unordered_map<std::string_view, int> firstItemOf_;
  std::vector<int> nextItem_;  // item -> next item of the same path, or -1
  WalkPump pump_;
};

void TF_Main::ACT_UndoExecute(QObject* /*Sender*/) {
  if (RunActive || !F_Util_MP3) return;
  const std::optional<platform::FileLock> jobs = batch::LockJobs(DataFolder);
  if (!jobs) {
    services_.showMessage(QString::fromStdString(batch::JobsBusyText()));
    return;
  }
  std::optional<undo::Session> session = undo::Session::Open(UndoJournalFile(), DataFolder);
  if (!session || session->Count() == 0) {
    // A journal with nothing left to undo goes.
    if (session) session->Finish();
    RefreshUndoAction();
    return;
  }
  const QString question = QString::fromUtf8("Restore the tags of ") + QString::fromStdString(Number(session->Count())) +
                           QString::fromUtf8(" files as they were before the last run?");
  if (!services_.confirm || !services_.confirm(question)) return;
  // The box pumped events: a run may have started meanwhile.
  if (RunActive) return;

  const WalkLock lock = BeginWalk();
  PNL_Process->SetCaption("restoring 0 / " + Number(session->Count()));
  batch::Summary summary;
  {
    UndoView view(*this);
    summary = batch::Undo(*session, view);
  }
  EndWalk(summary, batch::UndoSummaryText(summary), lock);
}
