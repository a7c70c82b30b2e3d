#include "widgets/image_list_box.h"

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "widgets/colours.h"
#include "widgets/text.h"

namespace {
constexpr int kImageLeft = 1;
constexpr int kTextLeft = 20;
constexpr int kRightMargin = 4;

// FNV-1a over the text with ASCII letters folded to lower case, the same
// folding as widgets::EqualsIgnoringCase.
std::uint64_t FoldedHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

// `preferred` when it reads well on `background` (4.5:1); otherwise the first
// of the others that does, or the one that reads best.
QColor ReadableOn(const QColor& background, const QColor& preferred, const QColor& other) {
  const QColor candidates[] = {preferred, other, QColor(Qt::black), QColor(Qt::white)};
  QColor best = preferred;
  for (const QColor& c : candidates) {
    if (widgets::ContrastRatio(c, background) >= widgets::kReadableContrast) return c;
    if (widgets::ContrastRatio(c, background) > widgets::ContrastRatio(best, background)) best = c;
  }
  return best;
}

}  // namespace

// Holds the items packed back to back in one buffer, each found by its start
// and length: a list of 100,000 paths takes about the bytes of its paths,
// where a string per item would add its own header and heap block to each.
// A replacement of the same length (the state digit of an item) is written
// in place; a longer or shorter one goes to the end of the buffer and the
// old bytes are reclaimed once they make up half of it.
class ImageListBoxModel : public QAbstractListModel {
 public:
  explicit ImageListBoxModel(QObject* parent) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(starts_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount(QModelIndex())) return {};
    const int row = index.row();
    switch (role) {
      case Qt::DisplayRole:
        return Display(row);
      case Qt::DecorationRole:
        return images_.Image(ImageListBox::ItemImage(Item(row)));
      case Qt::ToolTipRole:
        if (const auto tip = tips_.find(row); tip != tips_.end()) return tip->second;
        return {};
      case Qt::AccessibleTextRole: {
        const QString state = State(row);
        return state.isEmpty() ? Display(row) : Display(row) + QStringLiteral(", ") + state;
      }
      case Qt::AccessibleDescriptionRole:
        return State(row);
      default:
        return {};
    }
  }

  std::string_view Item(int row) const {
    const auto r = static_cast<std::size_t>(row);
    return std::string_view(bytes_).substr(starts_[r], lengths_[r]);
  }

  QString Display(int row) const { return widgets::PathToDisplay(ImageListBox::ItemText(Item(row))); }

  // The state's words, then ": " and the tooltip when there is one.
  QString State(int row) const {
    QString state = ImageListBox::StateName(ImageListBox::ItemImage(Item(row)));
    const QString tip = ToolTip(row);
    if (!tip.isEmpty()) state += state.isEmpty() ? tip : QStringLiteral(": ") + tip;
    return state;
  }

  void SetImages(const ImageList& images) { images_ = images; }
  const ImageList& Images() const { return images_; }

  void Clear() {
    beginResetModel();
    Release();
    endResetModel();
  }

  void SetItems(const std::vector<std::string>& items) {
    std::size_t total = 0;
    for (const std::string& item : items) total += item.size();
    beginResetModel();
    Release();
    bytes_.reserve(total);
    starts_.reserve(items.size());
    lengths_.reserve(items.size());
    for (const std::string& item : items) Append(item, {});
    endResetModel();
  }

  void SetItems(std::size_t count, const std::function<std::string_view(std::size_t)>& text,
                std::string_view suffix) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) total += text(i).size() + suffix.size();
    beginResetModel();
    Release();
    bytes_.reserve(total);
    starts_.reserve(count);
    lengths_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) Append(text(i), suffix);
    endResetModel();
  }

  void Add(std::string_view item) {
    const int row = rowCount(QModelIndex());
    beginInsertRows(QModelIndex(), row, row);
    Append(item, {});
    if (indexed_) IndexInsert(row);
    endInsertRows();
  }

  void Replace(int row, std::string_view item) {
    const auto r = static_cast<std::size_t>(row);
    if (indexed_) IndexErase(row);
    if (item.size() == lengths_[r]) {
      std::memcpy(bytes_.data() + starts_[r], item.data(), item.size());
    } else {
      garbage_ += lengths_[r];
      starts_[r] = bytes_.size();
      lengths_[r] = static_cast<std::uint32_t>(item.size());
      bytes_.append(item);
      if (garbage_ > bytes_.size() / 2) Compact();
    }
    if (indexed_) IndexInsert(row);
    emit dataChanged(index(row), index(row));
  }

  void SetToolTip(int row, const QString& tip) {
    if (tip.isEmpty()) {
      tips_.erase(row);
    } else {
      tips_[row] = tip;
    }
    emit dataChanged(index(row), index(row), {Qt::ToolTipRole});
  }

  QString ToolTip(int row) const {
    const auto tip = tips_.find(row);
    return tip == tips_.end() ? QString() : tip->second;
  }

  // The first search indexes the items by a hash of their folded text; later
  // searches and changes keep the index, so a search per item of a long list
  // stays cheap.
  int Find(std::string_view text) {
    if (!indexed_) {
      for (int row = 0; row < rowCount(QModelIndex()); ++row) index_[FoldedHash(Item(row))].push_back(row);
      indexed_ = true;
    }
    const auto it = index_.find(FoldedHash(text));
    if (it == index_.end()) return -1;
    for (const int row : it->second)
      if (widgets::EqualsIgnoringCase(Item(row), text)) return row;
    return -1;
  }

 private:
  void Append(std::string_view item, std::string_view suffix) {
    starts_.push_back(bytes_.size());
    lengths_.push_back(static_cast<std::uint32_t>(item.size() + suffix.size()));
    bytes_.append(item);
    bytes_.append(suffix);
  }

  // Empties the list and gives its memory back.
  void Release() {
    std::string().swap(bytes_);
    std::vector<std::size_t>().swap(starts_);
    std::vector<std::uint32_t>().swap(lengths_);
    garbage_ = 0;
    tips_.clear();
    index_.clear();
    indexed_ = false;
  }

  void Compact() {
    std::string packed;
    packed.reserve(bytes_.size() - garbage_);
    for (std::size_t r = 0; r < starts_.size(); ++r) {
      const std::size_t start = packed.size();
      packed.append(bytes_, starts_[r], lengths_[r]);
      starts_[r] = start;
    }
    bytes_.swap(packed);
    garbage_ = 0;
  }

  // Rows stay in ascending order under each hash, so the first equal one is
  // the first item.
  void IndexInsert(int row) {
    std::vector<int>& rows = index_[FoldedHash(Item(row))];
    rows.insert(std::upper_bound(rows.begin(), rows.end(), row), row);
  }

  void IndexErase(int row) {
    const auto it = index_.find(FoldedHash(Item(row)));
    if (it == index_.end()) return;
    std::vector<int>& rows = it->second;
    const auto at = std::lower_bound(rows.begin(), rows.end(), row);
    if (at != rows.end() && *at == row) rows.erase(at);
    if (rows.empty()) index_.erase(it);
  }

  std::string bytes_;
  std::vector<std::size_t> starts_;
  std::vector<std::uint32_t> lengths_;
  std::size_t garbage_ = 0;
  // Few items carry one (those whose write failed), so only they are kept.
  std::unordered_map<int, QString> tips_;
  ImageList images_;
  std::unordered_map<std::uint64_t, std::vector<int>> index_;
  bool indexed_ = false;
};

namespace {

// What the pointer resting on `row` shows: the whole text when it does not
// fit in `width`, then the item's tooltip.
QString ToolTipFor(const ImageListBoxModel& model, int row, const QFontMetrics& metrics, int width) {
  const QString tip = model.ToolTip(row);
  const QString whole = model.Display(row);
  if (metrics.horizontalAdvance(whole) <= width) return tip;
  return tip.isEmpty() ? whole : whole + QLatin1Char('\n') + tip;
}

int TextWidth(const QRect& itemRect) { return itemRect.width() - kTextLeft - kRightMargin; }

class ImageItemDelegate : public QStyledItemDelegate {
 public:
  ImageItemDelegate(const ImageListBoxModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  // Every row the same: the list lays itself out without asking each item,
  // and an item is as wide as the list (its text elided to fit).
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(kTextLeft + kRightMargin, ImageListBox::kItemHeight);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const bool enabled = option.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QRect r = option.rect;
    const int row = index.row();
    const QColor background = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    if (selected) p->fillRect(r, background);
    // The face drawn for the ratio of the device painted on: crisp on a
    // scaled screen.
    const qreal ratio = p->device() ? p->device()->devicePixelRatio() : 1.0;
    const QPixmap image = model_->Images().Image(ImageListBox::ItemImage(model_->Item(row)), ratio);
    if (!image.isNull()) {
      const int height = qRound(image.deviceIndependentSize().height());
      p->drawPixmap(QPoint(r.left() + kImageLeft, r.top() + (r.height() - height) / 2), image);
    }
    QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // A theme's highlight may be too light for its own highlighted text;
    // inactive (disabled) text is greyed on purpose and left so.
    if (enabled && selected) text = ReadableOn(background, text, option.palette.color(group, QPalette::Text));
    p->setPen(text);
    p->setFont(option.font);
    const QString shown = option.fontMetrics.elidedText(model_->Display(row), Qt::ElideMiddle, TextWidth(r));
    p->drawText(r.adjusted(kTextLeft, 0, -kRightMargin, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip = ToolTipFor(*model_, index.row(), option.fontMetrics, TextWidth(option.rect));
    // A file name is not markup: "<b>.mp3" is shown as it is written.
    if (Qt::mightBeRichText(tip)) tip = Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap);
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    event->setAccepted(!tip.isEmpty());
    return true;
  }

 private:
  const ImageListBoxModel* model_;
};

}  // namespace

ImageListBox::ImageListBox(QWidget* parent) : QListView(parent), model_(new ImageListBoxModel(this)) {
  setModel(model_);
  setItemDelegate(new ImageItemDelegate(model_, this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Long texts are elided, never scrolled sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideMiddle);
  // Scrolling by item makes the view walk every row to bring one item into
  // view; by pixel it is a sum. A wheel step is still one row per notch.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The selection, not the current index: a mouse press moves the current
  // index before it selects, and a handler must find the new item selected.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection&, const QItemSelection&) {
            if (!selectingFromProgram_) emit itemClicked();
          });
}

ImageListBox::~ImageListBox() = default;

void ImageListBox::SetImages(const ImageList& images) {
  model_->SetImages(images);
  viewport()->update();
}

void ImageListBox::Clear() {
  selectingFromProgram_ = true;
  model_->Clear();
  selectingFromProgram_ = false;
}

void ImageListBox::AddItem(std::string item) {
  selectingFromProgram_ = true;
  model_->Add(item);
  selectingFromProgram_ = false;
}

void ImageListBox::SetItems(std::vector<std::string> items) {
  selectingFromProgram_ = true;
  model_->SetItems(items);
  selectingFromProgram_ = false;
}

void ImageListBox::SetItems(std::size_t count, const std::function<std::string_view(std::size_t)>& text,
                            std::string_view suffix) {
  selectingFromProgram_ = true;
  model_->SetItems(count, text, suffix);
  selectingFromProgram_ = false;
}

int ImageListBox::Count() const { return model_->rowCount(QModelIndex()); }

std::string ImageListBox::Item(int index) const {
  if (index < 0 || index >= Count()) return {};
  return std::string(model_->Item(index));
}

void ImageListBox::SetItem(int index, std::string item) {
  if (index < 0 || index >= Count()) return;
  model_->Replace(index, item);
}

void ImageListBox::SetItemToolTip(int index, const QString& tip) {
  if (index < 0 || index >= Count()) return;
  model_->SetToolTip(index, tip);
}

QString ImageListBox::ItemToolTip(int index) const {
  if (index < 0 || index >= Count()) return {};
  return model_->ToolTip(index);
}

QString ImageListBox::ShownToolTip(int index) const {
  if (index < 0 || index >= Count()) return {};
  QRect r = visualRect(model_->index(index));
  if (!r.isValid()) r = viewport()->rect();
  return ToolTipFor(*model_, index, fontMetrics(), TextWidth(r));
}

int ImageListBox::ItemIndex() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void ImageListBox::SetItemIndex(int index) {
  selectingFromProgram_ = true;
  if (index < 0 || index >= Count()) {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  } else {
    const QModelIndex mi = model_->index(index);
    selectionModel()->setCurrentIndex(mi, QItemSelectionModel::ClearAndSelect);
    scrollTo(mi);
  }
  selectingFromProgram_ = false;
}

int ImageListBox::FindExact(std::string_view text) const { return model_->Find(text); }

QString ImageListBox::StateName(int image) {
  switch (image) {
    case 0:
      return QStringLiteral("pending");
    case 1:
      return QStringLiteral("written");
    case 2:
      return QStringLiteral("skipped");
    case 3:
      return QStringLiteral("failed");
    default:
      return {};
  }
}

std::string_view ImageListBox::ItemText(std::string_view item) {
  const std::size_t bar = item.rfind(kStateSeparator);
  return bar == std::string_view::npos ? item : item.substr(0, bar);
}

int ImageListBox::ItemImage(std::string_view item) {
  const std::size_t bar = item.rfind(kStateSeparator);
  if (bar == std::string_view::npos || bar + 2 != item.size()) return -1;
  const char digit = item[bar + 1];
  return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

void ImageListBox::SetAcceptFileDrops(bool accept) {
  setAcceptDrops(accept);
  viewport()->setAcceptDrops(accept);
  setDragDropMode(accept ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
}

void ImageListBox::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // QListView lays out every row again after any change of an item, in case
  // its size changed, and the next selection or scroll waits for that layout:
  // a run over a long list would pay for the whole list at every file. Rows
  // here have one size whatever they hold, so the changed rows are only
  // repainted (and reported to assistive technology), as QAbstractItemView
  // does it.
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ImageListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImageListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImageListBox::dropEvent(QDropEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}
