#include "widgets/radio_group.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <algorithm>

#include "widgets/accessibility.h"
#include "widgets/panel.h"
#include "widgets/text.h"

namespace {
const QColor kBevelColor(0, 128, 192);
// Free space kept below the caption line and at the group's bottom edge.
constexpr int kBottomMargin = 5;
constexpr int kLeftMargin = 8;
constexpr int kSideMargins = 10;
}  // namespace

RadioGroup::RadioGroup(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  widgets::InstallAccessibility();
}

void RadioGroup::SetCaption(const std::string& caption) {
  caption_ = widgets::FromText(caption);
  NameButtons();
  update();
}

std::string RadioGroup::Caption() const { return widgets::ToText(caption_); }

void RadioGroup::SetItems(const std::vector<std::string>& items) {
  for (QRadioButton* b : buttons_) delete b;
  buttons_.clear();
  index_ = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Exclusive as Qt's radio buttons are, which makes them radio buttons to
    // assistive technology too; "nothing selected" is kept by Select.
    auto* b = new QRadioButton(widgets::FromText(items[i]), this);
    b->setAutoExclusive(true);
    b->installEventFilter(this);
    const int index = static_cast<int>(i);
    connect(b, &QRadioButton::toggled, this, [this, index](bool checked) {
      if (!selecting_ && checked) Select(index);
    });
    buttons_.push_back(b);
    b->show();
  }
  NameButtons();
  UpdateTabStop();
  ArrangeButtons();
}

void RadioGroup::NameButtons() {
  for (QRadioButton* b : buttons_) b->setAccessibleName(caption_ + QStringLiteral(": ") + b->text());
}

void RadioGroup::UpdateTabStop() {
  // One stop per group: the selected option, or the first while none is.
  const int stop = index_ >= 0 ? index_ : 0;
  for (int i = 0; i < Count(); ++i)
    buttons_[static_cast<std::size_t>(i)]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const auto it = std::find(buttons_.begin(), buttons_.end(), watched);
  if (it == buttons_.end() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return QWidget::eventFilter(watched, event);
  int step = 0;
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Down:
    case Qt::Key_Right: step = 1; break;
    default: return QWidget::eventFilter(watched, event);
  }
  // The arrows choose within the group, as in any radio group; at either end
  // they stay where they are.
  const int next = static_cast<int>(it - buttons_.begin()) + step;
  if (next >= 0 && next < Count() && buttons_[static_cast<std::size_t>(next)]->isEnabled()) {
    Select(next);
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    buttons_[static_cast<std::size_t>(next)]->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

QRadioButton* RadioGroup::Button(int index) const {
  return index >= 0 && index < Count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void RadioGroup::SetItemIndex(int index) {
  if (index < -1) index = -1;
  if (index >= Count()) index = Count() - 1;
  Select(index);
}

void RadioGroup::Select(int index) {
  selecting_ = true;
  if (index >= 0) {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);  // Qt clears the others
  } else {
    // An exclusive button refuses to be cleared; for a moment it is not one.
    for (QRadioButton* b : buttons_) {
      if (!b->isChecked()) continue;
      b->setAutoExclusive(false);
      b->setChecked(false);
      b->setAutoExclusive(true);
    }
  }
  selecting_ = false;
  if (index == index_) return;
  index_ = index;
  UpdateTabStop();
  emit changed(index_);
}

void RadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  // Options share the height below the caption evenly, one column.
  const int textHeight = QFontMetrics(font()).height();
  const int count = Count();
  const int free = height() - textHeight - kBottomMargin;
  const int buttonHeight = free / count;
  const int top = textHeight + 1 + (free % count) / 2;
  for (int i = 0; i < count; ++i) {
    buttons_[static_cast<std::size_t>(i)]->setGeometry(kLeftMargin, top + i * buttonHeight,
                                                       width() - kSideMargins, buttonHeight);
  }
}

void RadioGroup::resizeEvent(QResizeEvent*) { ArrangeButtons(); }

void RadioGroup::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) ArrangeButtons();
  QWidget::changeEvent(event);
}

void RadioGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  const int lineY = fm.height() / 2;
  DrawLoweredBevel(p, QRect(0, lineY, width() - 1, height() - lineY - 1), kBevelColor);
  if (caption_.isEmpty()) return;
  const QRect textRect(kLeftMargin - 1, 0, fm.horizontalAdvance(caption_) + 2, fm.height());
  p.fillRect(textRect, palette().color(backgroundRole()));
  p.setFont(bold);
  // On the group's own face, so the palette's text colour reads on any theme.
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(textRect, Qt::AlignCenter, caption_);
}
