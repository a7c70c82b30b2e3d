// A list box whose items are "text|digit" strings: it shows the text before
// the "|" behind the image whose index is the digit after it.
//
// Built for lists of 100,000 items: the items are kept packed in one buffer,
// every row has the same size, and selecting, changing or giving a tooltip
// to one item costs the same whatever the list holds (the view is laid out
// again only when items are added, removed or replaced all at once). A text
// wider than the list is elided in its middle and shown whole in the item's
// tooltip. The colours are the palette's.
//
// With the state faces of pictures::StateFaces, the digit reads 0 pending,
// 1 written, 2 skipped, 3 failed; an item's accessible name and description
// carry that state, followed by ": " and its tooltip when it has one
// ("failed: the disk is full").
#pragma once

#include <QListView>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/pictures.h"

class ImageListBoxModel;

class ImageListBox : public QListView {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 16;
  static constexpr char kStateSeparator = '|';

  explicit ImageListBox(QWidget* parent = nullptr);
  ~ImageListBox() override;

  // The images shown in front of the items; the list keeps its own copy.
  void SetImages(const ImageList& images);

  void Clear();
  void AddItem(std::string item);
  // Replaces all items in one go (one layout, one repaint).
  void SetItems(std::vector<std::string> items);
  // The same for `count` items, item i being text(i) followed by `suffix`,
  // packed as they come: no string per item is made on the way.
  void SetItems(std::size_t count, const std::function<std::string_view(std::size_t)>& text,
                std::string_view suffix);
  int Count() const;
  // The full item string; empty for an index outside the items.
  std::string Item(int index) const;
  // Replaces the item at `index` (ignored outside the items); its selection
  // stays as it was.
  void SetItem(int index, std::string item);

  // The tooltip of the item at `index` (ignored outside the items); an empty
  // text removes it. Every tooltip goes when the items are replaced all at
  // once (SetItems, Clear); SetItem keeps it. Shown on hover below the whole
  // text when the item's text is elided, alone otherwise.
  void SetItemToolTip(int index, const QString& tip);
  QString ItemToolTip(int index) const;
  // What the pointer resting on the item would show with the list as wide as
  // it is now: its whole text when it is elided, then its tooltip; empty
  // when there is nothing to show.
  QString ShownToolTip(int index) const;

  // -1 when no item is selected.
  int ItemIndex() const;
  // Selects `index` and scrolls it into view; -1 (or any index outside the
  // items) clears the selection. Does not raise `itemClicked`.
  void SetItemIndex(int index);

  // Index of the first item equal to `text` ignoring ASCII letter case; -1
  // when there is none. The first search indexes the items; later searches
  // and changes keep the index.
  int FindExact(std::string_view text) const;

  // The words for a state digit: "pending", "written", "skipped", "failed";
  // empty for any other image index.
  static QString StateName(int image);

  // The part of an item before its last "|" (the whole item when it has
  // none) and the image index after it (-1 when it is not one digit).
  static std::string_view ItemText(std::string_view item);
  static int ItemImage(std::string_view item);

  // Accepts drags that carry URLs, on the list and its viewport; what a
  // drop does is up to whoever watches the drop events.
  void SetAcceptFileDrops(bool accept);

 signals:
  // The user selected another item with the mouse or the keyboard; the new
  // item is already selected when this is raised.
  void itemClicked();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  ImageListBoxModel* model_;
  bool selectingFromProgram_ = false;
};
