// What a batch run and an undo share in the window: the controls they lock,
// how they end, and the undo action's state.
#include <QAction>
#include <QPushButton>

#include "core/batch_run.h"
#include "core/undo_journal.h"
#include "platform/file_system.h"
#include "widgets/browse_edit.h"
#include "widgets/image_list_box.h"
#include "widgets/panel.h"
#include "widgets/text.h"
#include "windows/UF_Main.h"

namespace {
const char* const kErrorMessage = "MP3 File error : ";
}  // namespace

std::string TF_Main::UndoJournalFile() const { return DataFolder + undo::kJournalName; }

void TF_Main::RefreshUndoAction() {
  ACT_Undo->setEnabled(!RunActive && platform::IsExistingFile(UndoJournalFile()));
}

TF_Main::WalkLock TF_Main::BeginWalk() {
  RunActive = true;
  StopRequested = false;
  RefreshUndoAction();
  const WalkLock lock{BTN_Clear_Liste->isEnabled(), DED_Folder->isEnabled()};
  BTN_Clear_Liste->setEnabled(false);
  DED_Folder->setEnabled(false);
  BTN_Start->setEnabled(false);
  BTN_Stop->setEnabled(true);
  LBX_File->setEnabled(false);
  return lock;
}

void TF_Main::EndWalk(const batch::Summary& summary, const std::string& statusText, const WalkLock& lock) {
  PNL_Process->SetCaption(statusText);
  if (summary.error) {
    // The box is modal and pumps events: the list stays locked until the
    // user has answered it.
    services_.showMessage(QString::fromUtf8(kErrorMessage) + widgets::PathToDisplay(summary.inHand));
  }
  BTN_Start->setEnabled(true);
  BTN_Stop->setEnabled(false);
  LBX_File->setEnabled(true);
  BTN_Clear_Liste->setEnabled(lock.clearWasEnabled);
  DED_Folder->setEnabled(lock.folderWasEnabled);
  RunActive = false;
  RefreshUndoAction();
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
    return;
  }
  // The preview shows the selected file as the walk left it.
  LBX_FileClick(this);
}
