// The review window and its table model.
#include "windows/UF_Review.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/tag_tables.h"
#include "widgets/image_list_box.h"
#include "widgets/text.h"
#include "widgets/text_edit.h"
#include "windows/UF_Main.h"

namespace {

// Rows planned per call of Step between two looks at the clock: reading a
// small file takes some tens of microseconds.
constexpr std::size_t kRowsPerStep = 16;
// How often the window looks whether a run or an undo walks the list.
constexpr int kWalkWatchMs = 200;

const QChar kArrow(0x2192);  // →

QString Number(std::size_t n) { return QString::fromStdString(FormatInteger(static_cast<std::int32_t>(n), 0)); }

QString Files(std::size_t n) { return Number(n) + (n == 1 ? " file" : " files"); }

// A value on one line: the table's rows are one line high.
QString OneLine(std::string_view value) {
  QString text = widgets::FromText(value);
  text.replace(QLatin1String("\r\n"), QString(QChar(0x21B5)));
  text.replace(QChar('\n'), QChar(0x21B5));  // ↵
  text.replace(QChar('\r'), QChar(0x21B5));
  text.replace(QChar('\t'), QChar(' '));
  return text;
}

// A value in a change: the empty value must show too.
QString Shown(std::string_view value) { return value.empty() ? QString("(empty)") : OneLine(value); }

QString Quoted(std::string_view value) { return QString(QChar(0x201C)) + widgets::FromText(value) + QChar(0x201D); }

}  // namespace

// The review's rows for a table view: sorted and filtered through a list of
// row numbers, the cells read from the review on demand.
class ReviewTableModel : public QAbstractTableModel {
 public:
  explicit ReviewTableModel(QObject* parent) : QAbstractTableModel(parent) {
    bold_.setBold(true);
    changedBackground_ = QColor(255, 243, 196);
  }

  void SetReview(const review::Review* r) {
    beginResetModel();
    review_ = r;
    rows_.clear();
    listOrder_ = true;
    endResetModel();
  }

  // Shows `rows` (list rows, in this order), or every row in list order.
  void SetRows(std::vector<std::uint32_t> rows, bool listOrder) {
    beginResetModel();
    rows_ = std::move(rows);
    listOrder_ = listOrder;
    if (listOrder_) rows_.clear();
    endResetModel();
  }

  bool InListOrder() const { return listOrder_; }

  std::vector<std::uint32_t> ShownRows() const {
    if (!listOrder_) return rows_;
    std::vector<std::uint32_t> all(review_ ? review_->Size() : 0);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint32_t>(i);
    return all;
  }

  std::size_t ListRow(int row) const {
    return listOrder_ ? static_cast<std::size_t>(row) : rows_[static_cast<std::size_t>(row)];
  }

  // The table row that shows list row `listRow`; -1 when none does.
  int TableRow(std::size_t listRow) const {
    if (!review_ || listRow >= review_->Size()) return -1;
    if (listOrder_) return static_cast<int>(listRow);
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i] == listRow) return static_cast<int>(i);
    return -1;
  }

  // List rows [from, to) were planned.
  void Planned(std::size_t from, std::size_t to) {
    if (from >= to || rowCount() == 0) return;
    if (listOrder_) {
      emit dataChanged(index(static_cast<int>(from), 0), index(static_cast<int>(to) - 1, columnCount() - 1));
    } else {
      emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid() || !review_) return 0;
    return static_cast<int>(listOrder_ ? review_->Size() : rows_.size());
  }

  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : review::kColumnCount;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    switch (section) {
      case review::kColumnPosition:
        return role == Qt::DisplayRole ? QString("#") : QString("The file's place in the list");
      case review::kColumnFile: {
        const std::size_t common = review_ ? review_->CommonFolderLength() : 0;
        if (common == 0) return QString("File");
        return "File, in " + widgets::PathToDisplay(review_->Path(0).substr(0, common));
      }
      case review::kColumnDecision:
        return QString("Decision");
      default:
        return widgets::FromText(review::FieldName(static_cast<std::size_t>(section - review::kColumnFirstField)));
    }
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!review_ || !index.isValid() || index.row() >= rowCount()) return {};
    const std::size_t row = ListRow(index.row());
    const int column = index.column();
    const review::Decision decision = review_->DecisionOf(row);
    const bool pending = decision == review::Decision::Pending;
    if (role == TF_Review::kListIndexRole) return static_cast<qulonglong>(row);
    if (column == review::kColumnPosition) {
      if (role == Qt::DisplayRole) return static_cast<qulonglong>(row + 1);
      if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    }
    if (column == review::kColumnFile) {
      // Shown below the folder all files share (named in the header).
      if (role == Qt::DisplayRole)
        return widgets::PathToDisplay(review_->Path(row).substr(review_->CommonFolderLength()));
      if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) return widgets::PathToDisplay(review_->Path(row));
      return {};
    }
    if (column == review::kColumnDecision) {
      const QString text = pending ? QString("…") : widgets::FromText(review_->DecisionTextOf(row));
      switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
          return text;
        case Qt::AccessibleTextRole:
          return pending ? QString("not read yet") : text;
        case Qt::ForegroundRole:
          if (decision == review::Decision::Unreadable || decision == review::Decision::Unwritable)
            return QColor(170, 0, 0);
          if (decision != review::Decision::Write) return QColor(90, 90, 90);
          return {};
        case Qt::DecorationRole:
          if (decision == review::Decision::Unreadable || decision == review::Decision::Unwritable)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
          return {};
        default:
          return {};
      }
    }
    const auto field = static_cast<std::size_t>(column - review::kColumnFirstField);
    const bool changes = review_->Changes(row, field);
    const QString name = widgets::FromText(review::FieldName(field));
    switch (role) {
      case Qt::DisplayRole:
        if (pending) return QString();
        if (!changes) return OneLine(review_->After(row, field));
        return Shown(review_->Current(row, field)) + " " + kArrow + " " + Shown(review_->New(row, field));
      case Qt::FontRole:
        return changes ? QVariant(bold_) : QVariant();
      case Qt::BackgroundRole:
        return changes ? QVariant(changedBackground_) : QVariant();
      case Qt::ToolTipRole:
      case Qt::AccessibleTextRole:
        if (pending) return name + ": not read yet";
        if (changes)
          return name + " changes from " + Quoted(review_->Current(row, field)) + " to " +
                 Quoted(review_->New(row, field));
        return name + ": " + Quoted(review_->After(row, field)) + ", no change";
      case TF_Review::kChangesRole:
        return changes;
      default:
        return {};
    }
  }

  // The header's sort indicator asks; the window arranges the rows.
  void sort(int column, Qt::SortOrder order) override {
    if (onSort) onSort(column, order);
  }

  std::function<void(int, Qt::SortOrder)> onSort;

 private:
  const review::Review* review_ = nullptr;
  std::vector<std::uint32_t> rows_;
  bool listOrder_ = true;
  QFont bold_;
  QColor changedBackground_;
};

namespace {

// Paths lose their middle rather than their file name when cut.
class MiddleElided : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
  }
};

}  // namespace

TF_Review::TF_Review(TF_Main& main)
    : QWidget(&main, Qt::Window),
      main_(main),
      review_(std::make_unique<review::Review>(main.Files, main.RulesFromControls())) {
  setAttribute(Qt::WA_DeleteOnClose);
  BuildLayout();
  model_->SetReview(review_.get());
  fillTimer_.setInterval(0);
  QObject::connect(&fillTimer_, &QTimer::timeout, this, [this] { FillSlice(); });
  walkTimer_.setInterval(kWalkWatchMs);
  QObject::connect(&walkTimer_, &QTimer::timeout, this, [this] { WatchWalk(); });
  walkTimer_.start();
  // The date edit has no change handler of its own in the main window, but
  // a run takes its value: the review follows it.
  QObject::connect(main.EDT_Nom_Date, &QLineEdit::textChanged, this, [this] { RulesChanged(); });
  ShowCounts();
  StartFilling();
}

TF_Review::~TF_Review() {
  // The window base closes the window after these members are gone, and the
  // table asks its model once more then: it must find no rows.
  fillTimer_.stop();
  walkTimer_.stop();
  model_->SetReview(nullptr);
}

void TF_Review::BuildLayout() {
  setWindowTitle("Review the changes - Quillon");
  setFont(WindowFont());
  QSize size(1360, 640);
  if (const QScreen* screen = main_.screen()) size = size.boundedTo(screen->availableSize() * 9 / 10);
  resize(size);

  auto* layout = new QVBoxLayout(this);
  LBL_Counts = new QLabel(this);
  QFont bold = font();
  bold.setBold(true);
  LBL_Counts->setFont(bold);
  LBL_Counts->setWordWrap(true);
  LBL_Field_Counts = new QLabel(this);
  LBL_Field_Counts->setWordWrap(true);
  layout->addWidget(LBL_Counts);
  layout->addWidget(LBL_Field_Counts);

  auto* progress = new QHBoxLayout;
  LBL_Progress = new QLabel(this);
  PGB_Review = new QProgressBar(this);
  PGB_Review->setTextVisible(false);
  PGB_Review->setFixedSize(200, 14);
  progress->addWidget(LBL_Progress);
  progress->addWidget(PGB_Review);
  progress->addStretch(1);
  layout->addLayout(progress);

  auto* tools = new QHBoxLayout;
  EDT_Search = new QLineEdit(this);
  EDT_Search->setPlaceholderText("Search the paths ...");
  EDT_Search->setClearButtonEnabled(true);
  EDT_Search->setMinimumWidth(260);
  CHK_Only_Changes = new QCheckBox("only files that change", this);
  BTN_Reread = new QPushButton("Read again", this);
  BTN_Reread->setToolTip("Read every file's tags again (F5)");
  BTN_Reread->setShortcut(QKeySequence(Qt::Key_F5));
  auto* reload = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  QObject::connect(reload, &QShortcut::activated, this, [this] { BTN_RereadClick(BTN_Reread); });
  BTN_Export = new QPushButton("Export ...", this);
  BTN_Export->setToolTip("Write the table as it is shown to a CSV file");
  BTN_Close = new QPushButton("Close", this);
  tools->addWidget(EDT_Search);
  tools->addWidget(CHK_Only_Changes);
  tools->addStretch(1);
  tools->addWidget(BTN_Reread);
  tools->addWidget(BTN_Export);
  tools->addWidget(BTN_Close);
  layout->addLayout(tools);

  STG_Review = new QTableView(this);
  STG_Review->setAccessibleName("What a run would do with each file");
  EDT_Search->setAccessibleName("Search the paths");
  model_ = new ReviewTableModel(this);
  model_->onSort = [this](int column, Qt::SortOrder order) {
    arrangement_.sortColumn = column;
    arrangement_.descending = order == Qt::DescendingOrder;
    Rearrange();
  };
  STG_Review->setModel(model_);
  STG_Review->setItemDelegateForColumn(review::kColumnFile, new MiddleElided(STG_Review));
  STG_Review->setSelectionBehavior(QAbstractItemView::SelectRows);
  STG_Review->setSelectionMode(QAbstractItemView::SingleSelection);
  STG_Review->setEditTriggers(QAbstractItemView::NoEditTriggers);
  STG_Review->setWordWrap(false);
  STG_Review->setAlternatingRowColors(true);
  STG_Review->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // One height for every row: a big list scrolls without measuring rows.
  QHeaderView* rows = STG_Review->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* columns = STG_Review->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setHighlightSections(false);
  columns->setStretchLastSection(true);
  const int widths[review::kColumnCount] = {48, 300, 110, 150, 130, 130, 110, 50, 50, 80, 80};
  for (int c = 0; c < review::kColumnCount; ++c) STG_Review->setColumnWidth(c, widths[c]);
  columns->setSortIndicator(review::kColumnPosition, Qt::AscendingOrder);
  STG_Review->setSortingEnabled(true);
  layout->addWidget(STG_Review, 1);

  QObject::connect(STG_Review, &QTableView::activated, this,
                   [this](const QModelIndex& index) { STG_ReviewActivate(index); });
  QObject::connect(EDT_Search, &QLineEdit::textChanged, this, [this] { EDT_SearchChange(EDT_Search); });
  QObject::connect(CHK_Only_Changes, &QCheckBox::toggled, this, [this] { CHK_Only_ChangesClick(CHK_Only_Changes); });
  QObject::connect(BTN_Reread, &QPushButton::clicked, this, [this] { BTN_RereadClick(BTN_Reread); });
  QObject::connect(BTN_Export, &QPushButton::clicked, this, [this] { BTN_ExportClick(BTN_Export); });
  QObject::connect(BTN_Close, &QPushButton::clicked, this, [this] { close(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  QObject::connect(escape, &QShortcut::activated, this, [this] { close(); });
}

void TF_Review::SizeColumns() {
  // Measured here rather than through the view's size hints, which cost a
  // noticeable pause: the header and the rows on the screen, within bounds
  // that keep every column in sight on a common screen.
  const int most[review::kColumnCount] = {60, 300, 240, 200, 170, 170, 130, 60, 90, 110, 110};
  constexpr int kPadding = 14;
  const QFontMetrics plain(STG_Review->font());
  QFont boldFont = STG_Review->font();
  boldFont.setBold(true);
  const QFontMetrics bold(boldFont);
  const QFontMetrics header(STG_Review->horizontalHeader()->font());
  const int first = std::max(0, STG_Review->rowAt(0));
  int last = STG_Review->rowAt(STG_Review->viewport()->height() - 1);
  if (last < 0) last = model_->rowCount() - 1;
  for (int c = 0; c < review::kColumnCount; ++c) {
    // Room for the sort indicator beside the caption.
    int width =
        header.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 3 * kPadding;
    for (int row = first; row <= last; ++row) {
      const QModelIndex index = model_->index(row, c);
      const bool isBold = index.data(Qt::FontRole).value<QFont>().bold();
      int cell = (isBold ? bold : plain).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + kPadding;
      if (!index.data(Qt::DecorationRole).isNull()) cell += STG_Review->iconSize().width() + 4 + 16;
      width = std::max(width, cell);
    }
    if (c == review::kColumnDecision) {
      // A skip must read whole even when the first screen shows none.
      const std::string skipped = review::DecisionText(review::Decision::AlreadyTagged, batch::ReadProblem::None);
      width = std::max(width, plain.horizontalAdvance(widgets::FromText(skipped)) + kPadding);
    }
    STG_Review->setColumnWidth(c, std::min(width, most[c]));
  }
}

bool TF_Review::Filled() const { return review_->Done() && !waitingForWalk_ && !main_.RunActive; }

std::size_t TF_Review::ListIndexAt(int row) const { return model_->ListRow(row); }

void TF_Review::StartFilling() {
  arrangeWhenFilled_ = arrangeWhenFilled_ || !review::IsListOrder(arrangement_);
  ShowProgress();
  fillTimer_.start();
}

void TF_Review::FillSlice() {
  // Nothing here may leave as an exception: it runs from the event loop.
  try {
    if (main_.RunActive) {
      // A run or an undo rewrites the files: they are read again once it
      // has ended (WatchWalk).
      waitingForWalk_ = true;
      fillTimer_.stop();
      ShowProgress();
      return;
    }
    const std::size_t before = review_->Planned();
    QElapsedTimer clock;
    clock.start();
    if (!columnsSized_) {
      // The first turn plans one screen of rows, and the columns are fitted
      // to it: the window shows its first rows as soon as it can.
      const int onScreen =
          STG_Review->viewport()->height() / std::max(1, STG_Review->verticalHeader()->defaultSectionSize());
      review_->Step(engine_, static_cast<std::size_t>(std::max(onScreen, 0)) + 1);
    } else {
      do {
        review_->Step(engine_, kRowsPerStep);
      } while (!review_->Done() && !review_->Failed() && clock.elapsed() < kSliceMs);
    }
    model_->Planned(before, review_->Planned());
    if (!columnsSized_ && review_->Planned() > 0) {
      columnsSized_ = true;
      SizeColumns();
    }
    if (review_->Done() || review_->Failed()) {
      fillTimer_.stop();
      if (arrangeWhenFilled_) {
        arrangeWhenFilled_ = false;
        Rearrange();
      }
    }
    ShowCounts();
    ShowProgress();
  } catch (...) {
    // The fill timer's handler: memory running out ends the filling; Qt
    // must not see an exception.
    fillTimer_.stop();
  }
}

void TF_Review::WatchWalk() {
  if (main_.RunActive) {
    if (!waitingForWalk_) {
      waitingForWalk_ = true;
      fillTimer_.stop();
      ShowProgress();
    }
    return;
  }
  if (waitingForWalk_) {
    waitingForWalk_ = false;
    review_->Reread();
    model_->Planned(0, review_->Size());
    ShowCounts();
    StartFilling();
  }
}

void TF_Review::RulesChanged() {
  try {
    if (!review_->SetRules(main_.RulesFromControls())) return;
    model_->Planned(0, review_->Size());
    StartFilling();
    // The tags are read already: a small list is planned again at once,
    // before the table is drawn with its rows pending.
    if (!waitingForWalk_) FillSlice();
  } catch (...) {
    // Called from the main window's option handlers: Qt must not see an
    // exception.
  }
}

void TF_Review::ListChanged() {
  try {
    auto fresh = std::make_unique<review::Review>(main_.Files, main_.RulesFromControls());
    model_->SetReview(fresh.get());
    review_ = std::move(fresh);
    // A search or a sort by path holds already; the rest once filled.
    Rearrange();
    ShowCounts();
    StartFilling();
  } catch (...) {
    // A handler Qt calls: the review keeps what it shows.
  }
}

void TF_Review::Rearrange() {
  // Rows still to be planned move to their places when they are.
  if (!review_->Done()) arrangeWhenFilled_ = true;
  const QModelIndex current = STG_Review->currentIndex();
  const std::size_t listRow = current.isValid() ? model_->ListRow(current.row()) : review_->Size();
  const int column = current.isValid() ? current.column() : 0;
  const bool listOrder = review::IsListOrder(arrangement_);
  if (listOrder && model_->InListOrder()) {
    ShowProgress();
    return;
  }
  model_->SetRows(listOrder ? std::vector<std::uint32_t>() : review::Arrange(*review_, arrangement_), listOrder);
  const int row = model_->TableRow(listRow);
  if (row >= 0) {
    STG_Review->setCurrentIndex(model_->index(row, column));
    STG_Review->scrollTo(model_->index(row, column));
  }
  ShowProgress();
}

void TF_Review::ShowCounts() {
  const review::Counts& n = review_->GetCounts();
  QString text = Files(n.files);
  if (n.planned < n.files) text += ", " + Number(n.planned) + " reviewed so far";
  text += ": " + Number(n.write) + " will be written";
  if (n.write > 0) text += " (" + Number(n.changing) + " with values that change)";
  text += ", " + Number(n.alreadyTagged) + " already tagged, " + Number(n.unreadable) + " cannot be read";
  if (n.unwritable > 0) text += ", " + Number(n.unwritable) + " cannot be written";
  if (n.noTagChoice > 0) text += ", " + Number(n.noTagChoice) + " skipped: no tag option chosen";
  LBL_Counts->setText(text);

  QStringList fields;
  for (std::size_t f = 0; f < review::kFieldCount; ++f)
    if (n.fieldChanges[f] > 0) fields << widgets::FromText(review::FieldName(f)) + " on " + Files(n.fieldChanges[f]);
  LBL_Field_Counts->setText(fields.isEmpty() ? QString("No field changes.")
                                             : "Fields that change: " + fields.join(", ") + ".");
}

void TF_Review::ShowProgress() {
  const std::size_t total = review_->Size();
  const bool filling = !review_->Done() && !review_->Failed() && !waitingForWalk_;
  QString text;
  if (waitingForWalk_) {
    text = "Waiting for the run to end: the files are read again afterwards ...";
  } else if (review_->Failed()) {
    text =
        "Not enough memory to review every file: " + Number(review_->Planned()) + " of " + Files(total) + " reviewed.";
  } else if (filling) {
    const bool reading = review_->Planned() >= review_->ReadCount();
    text = QString(reading ? "Reading the tags: " : "Applying the rules: ") + Number(review_->Planned()) + " / " +
           Files(total) + " ...";
  } else {
    text = "Every file read. Shown: " + Files(static_cast<std::size_t>(model_->rowCount())) + ".";
  }
  LBL_Progress->setText(text);
  PGB_Review->setVisible(filling);
  if (filling) {
    // QProgressBar counts in int; a list this long is shown in thousandths.
    PGB_Review->setRange(0, 1000);
    PGB_Review->setValue(total ? static_cast<int>(review_->Planned() * 1000 / total) : 0);
  }
  BTN_Export->setEnabled(review_->Done() && !waitingForWalk_);
}

void TF_Review::STG_ReviewActivate(const QModelIndex& index) {
  if (!index.isValid() || main_.RunActive) return;
  const std::size_t row = model_->ListRow(index.row());
  // The list may have changed since: only the very entry is selected.
  if (row >= main_.Files.size() || main_.Files[row].FullPath != review_->Path(row)) return;
  main_.LBX_File->SetItemIndex(static_cast<int>(row));
  main_.LBX_FileClick(main_.LBX_File);
}

void TF_Review::BTN_ExportClick(QObject* /*Sender*/) {
  if (!review_->Done()) return;
  const std::string suggested = widgets::PathFromDisplay(QDir::homePath() + "/review.csv");
  std::optional<std::string> path;
  if (main_.Services().pickSaveFile) {
    path = main_.Services().pickSaveFile(suggested);
  } else {
    QFileDialog dialog(this, "Export the review", widgets::PathToDisplay(suggested),
                       "CSV files (*.csv);;All files (*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("csv");
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = widgets::PathFromDisplay(dialog.selectedFiles().front());
  }
  if (!path || path->empty()) return;
  const std::vector<std::uint32_t> rows = model_->ShownRows();
  if (review::WriteCsv(*review_, rows, *path)) {
    LBL_Progress->setText("Exported " + Files(rows.size()) + " to " + widgets::PathToDisplay(*path) + ".");
  } else if (main_.Services().showMessage) {
    main_.Services().showMessage("The review could not be written to " + widgets::PathToDisplay(*path));
  }
}

void TF_Review::BTN_RereadClick(QObject* /*Sender*/) {
  if (waitingForWalk_) return;
  review_->Reread();
  model_->Planned(0, review_->Size());
  arrangeWhenFilled_ = true;
  ShowCounts();
  StartFilling();
}

void TF_Review::EDT_SearchChange(QObject* /*Sender*/) {
  arrangement_.search = widgets::ToText(EDT_Search->text());
  Rearrange();
}

void TF_Review::CHK_Only_ChangesClick(QObject* /*Sender*/) {
  arrangement_.onlyChanges = CHK_Only_Changes->isChecked();
  Rearrange();
}

// --- The main window's side --------------------------------------------------------

TF_Review* TF_Main::Review() const { return review_; }

void TF_Main::ACT_ReviewExecute(QObject* /*Sender*/) {
  try {
    if (!review_) {
      review_ = new TF_Review(*this);
      // Beside the main window, where the screen allows.
      review_->move(pos() + QPoint(40, 60));
    }
    review_->show();
    review_->raise();
    review_->activateWindow();
  } catch (...) {
    // The menu action's handler: Qt must not see an exception.
  }
}
