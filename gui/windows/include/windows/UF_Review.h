// The review window: every file of the main window's list, in list order,
// with what a run started now would do with it and, field by field, the
// value it holds and the value it would get; the counts above. It reads the
// tags with an engine of its own (the frame list window and the preview are
// left alone), a slice at a time from a zero timer, so that it opens at once
// over a big list and the main window stays responsive while it fills.
//
// It follows the main window: a change of the rules plans the rows again
// from the tags read, a rebuilt list is reviewed anew, and a run or an undo
// pauses it and has every file read again once it has ended.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "core/mp3_tag_engine.h"
#include "core/review.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTableView;
class ReviewTableModel;
class TF_Main;

class TF_Review : public QWidget {
 public:
  // The longest a slice of the filling keeps the event loop waiting.
  static constexpr int kSliceMs = 20;
  // Extra roles of the table's model: true when the cell's value changes,
  // and the row's place in the list.
  static constexpr int kChangesRole = Qt::UserRole + 1;
  static constexpr int kListIndexRole = Qt::UserRole + 2;

  // Reviews `main`'s list under the rules its controls hold now. A window
  // of its own, in front of `main`, deleted when closed.
  explicit TF_Review(TF_Main& main);
  ~TF_Review() override;

  // Controls.
  QLabel* LBL_Counts;        // files and what becomes of them
  QLabel* LBL_Field_Counts;  // the fields that change, on how many files
  QLabel* LBL_Progress;      // the progress line
  QProgressBar* PGB_Review;  // shown while the rows fill
  QLineEdit* EDT_Search;     // keeps the rows whose path holds its text
  QCheckBox* CHK_Only_Changes;
  QPushButton* BTN_Reread;
  QPushButton* BTN_Export;
  QPushButton* BTN_Close;
  QTableView* STG_Review;

  const review::Review& Rows() const { return *review_; }
  // True when every row is planned under the rules of the moment (and no
  // run or undo is waited for).
  bool Filled() const;
  // The row of the list shown at table row `row` (as sorted and filtered).
  std::size_t ListIndexAt(int row) const;

  // The main window's hooks: its rules changed (an option, a custom text,
  // the date), or its list was rebuilt.
  void RulesChanged();
  void ListChanged();

  // Handlers.
  // Selects the row's file in the main list and shows it in the preview,
  // as a click on the list does.
  void STG_ReviewActivate(const QModelIndex& index);
  // Asks where (MainWindowServices::pickSaveFile) and writes the table as
  // it is shown, sorted and filtered, as CSV.
  void BTN_ExportClick(QObject* Sender);
  // Reads every file again.
  void BTN_RereadClick(QObject* Sender);
  void EDT_SearchChange(QObject* Sender);
  void CHK_Only_ChangesClick(QObject* Sender);

 private:
  void BuildLayout();
  // Plans rows for at most kSliceMs (the first time one screen of rows),
  // then shows them.
  void FillSlice();
  // Every timer tick: notices a run or an undo, waits for its end, and then
  // has the files read again.
  void WatchWalk();
  void StartFilling();
  // Fits the columns to the first screen of rows.
  void SizeColumns();
  void ShowCounts();
  void ShowProgress();
  // Sorts and filters the rows anew, keeping the current row where it can.
  void Rearrange();

  TF_Main& main_;
  Mp3TagEngine engine_;
  std::unique_ptr<review::Review> review_;
  review::Arrangement arrangement_;
  ReviewTableModel* model_;
  QTimer fillTimer_;
  QTimer walkTimer_;
  bool waitingForWalk_ = false;
  bool columnsSized_ = false;
  // Set when the rows changed under a sorted or filtered table; the table
  // is arranged again when they are all planned.
  bool arrangeWhenFilled_ = false;
};
