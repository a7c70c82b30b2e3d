// The file list: drops, the folder scan, "clear list" and the list rebuild.
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <unordered_set>

#include "windows/UF_Main.h"
#include "windows/UF_Review.h"
#include "core/tag_tables.h"
#include "platform/file_system.h"
#include "widgets/browse_edit.h"
#include "widgets/image_list_box.h"
#include "widgets/panel.h"

namespace {
const char* const kPendingSuffix = "|0";

// What the status says after files were left out of a drop.
std::string LeftOutText(std::size_t count) {
  std::string text = FormatInteger(static_cast<std::int32_t>(count), 0);
  text += count == 1 ? " file left out: not MP3" : " files left out: not MP3";
  return text;
}

// A new entry: only the full path is set; a rebuild derives the rest.
TListe_File EntryFor(std::string fullPath) {
  TListe_File entry;
  entry.FullPath = std::move(fullPath);
  return entry;
}
}  // namespace

void TF_Main::AddFilesOfType(const std::string& Folder, const std::string& Ext) {
  ::AddFilesOfType(Folder, Ext, [this](std::string fullPath) { Files.push_back(EntryFor(std::move(fullPath))); });
}

void TF_Main::ScanFolder(const std::string& Folder) {
  ScanInto(Folder, [](const std::string&) { return true; });
}

void TF_Main::ScanInto(const std::string& Folder, const std::function<bool(const std::string&)>& take) {
  // Once the window is closing the program ends as soon as the scan is back,
  // so what it still finds is not kept.
  ::ScanFolder(
      Folder,
      [this, &take](std::string fullPath) {
        if (!closing_ && take(fullPath)) Files.push_back(EntryFor(std::move(fullPath)));
      },
      [this] {
        QCoreApplication::processEvents();
        return !closing_;
      });
}

void TF_Main::RebuildList() {
  // Indexes, not references: nothing below pumps events, but the list is
  // read afresh on every call all the same. The list box packs the paths as
  // it reads them, one reset for the whole list.
  for (TListe_File& entry : Files) DeriveEntryFields(entry);
  LBX_File->SetItems(
      Files.size(), [this](std::size_t i) { return std::string_view(Files[i].FullPath); }, kPendingSuffix);
  PNL_Nb_File->SetCaption(FormatInteger(static_cast<std::int32_t>(Files.size()), 0));
  if (LBX_File->Count() > 0) {
    PNL_Liste->hide();
    LBX_File->SetItemIndex(0);
    LBX_FileClick(this);
  } else {
    PNL_Liste->show();
  }
  if (review_) review_->ListChanged();
}

std::vector<std::string> TF_Main::DroppedPaths(const QEvent* event) {
  std::vector<std::string> paths;
  const auto* drop = static_cast<const QDropEvent*>(event);
  const QMimeData* data = drop->mimeData();
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    // Taken whole: paths here run to 4096 bytes.
    const QByteArray bytes = QFile::encodeName(url.toLocalFile());
    paths.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return paths;
}

bool TF_Main::IsDropTarget(const QObject* watched) const {
  return watched == LBX_File || watched == LBX_File->viewport() || watched == PNL_Liste;
}

void TF_Main::Traite_Drop(QObject* Target, QEvent* Msg, bool& /*Handled*/) {
  if (Msg->type() != QEvent::Drop || !IsDropTarget(Target) || RunActive) return;
  AddToList(DroppedPaths(Msg), Duplicates::Append);
}

void TF_Main::AddPaths(const std::vector<std::string>& paths) { AddToList(paths, Duplicates::Skip); }

void TF_Main::AddToList(const std::vector<std::string>& paths, Duplicates duplicates) {
  if (RunActive) return;
  // The paths listed so far, kept in step with Files: a handler that runs in
  // a scan's pump may clear the list or drop more, and then the set is built
  // again from what Files holds.
  std::unordered_set<std::string> listed;
  std::size_t listedFrom = static_cast<std::size_t>(-1);
  const auto isNew = [&](const std::string& path) {
    if (duplicates == Duplicates::Append) return true;
    if (listedFrom != Files.size()) {
      listed.clear();
      for (const TListe_File& entry : Files) listed.insert(entry.FullPath);
    }
    const bool added = listed.insert(path).second;
    listedFrom = Files.size() + (added ? 1 : 0);
    return added;
  };
  std::size_t leftOut = 0;
  // An unexpected failure (memory exhausted) ends the addition without a
  // message; what was appended stays.
  try {
    for (const std::string& path : paths) {
      if (platform::IsExistingFile(path)) {
        // A picture, a playlist or a text file dropped with the songs of an
        // album must not get a tag written into it.
        if (!IsMp3File(path)) {
          ++leftOut;
        } else if (isNew(path)) {
          Files.push_back(EntryFor(path));
        }
      } else if (platform::IsExistingFolder(path)) {
        ScanInto(path, isNew);
      }
    }
    RebuildList();
    if (leftOut > 0) PNL_Process->SetCaption(LeftOutText(leftOut));
  } catch (...) {
    // A drop handler: memory running out keeps what was added; Qt must not
    // see an exception.
  }
}

bool TF_Main::eventFilter(QObject* watched, QEvent* event) {
  bool handled = false;
  if (event->type() == QEvent::Drop) Traite_Drop(watched, event, handled);
  if (UndoKeyReachesTheRun(watched, event)) {
    // Not taken by the edit: the window's shortcut gets the key.
    event->ignore();
    return true;
  }
  return handled;
}

void TF_Main::BTN_Clear_ListeClick(QObject* /*Sender*/) {
  if (RunActive) return;
  try {
    // Swapped out rather than cleared: a list of 100,000 entries gives its
    // memory back.
    std::vector<TListe_File>().swap(Files);
    RebuildList();
    LBX_FileClick(this);
  } catch (...) {
    // The "clear list" handler: Qt must not see an exception.
  }
}

void TF_Main::DED_FolderBrowse(QObject* /*Sender*/) {
  if (RunActive) return;
  try {
    ScanFolder(DED_Folder->Path());
    RebuildList();
  } catch (...) {
    // The folder field's handler: what the scan found stays listed; Qt must
    // not see an exception.
  }
}
