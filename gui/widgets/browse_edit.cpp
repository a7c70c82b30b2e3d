#include "widgets/browse_edit.h"

#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QToolTip>

#include "widgets/text.h"

namespace {

// The path field. While it does not have the focus, a path too long for it
// shows its start and its end around "…", and its tooltip shows it whole;
// with the focus it is an ordinary field to edit.
class PathField : public QLineEdit {
 public:
  explicit PathField(QWidget* parent) : QLineEdit(parent) {}

  QString ShownText() const {
    if (hasFocus()) return text();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextArea().width());
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
      if (ShownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
      } else {
        QToolTip::hideText();
        e->ignore();
      }
      return true;
    }
    return QLineEdit::event(e);
  }

  void paintEvent(QPaintEvent* e) override {
    const QString shown = ShownText();
    if (shown == text()) {
      QLineEdit::paintEvent(e);
      return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(TextArea(), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }

 private:
  // Where QLineEdit puts its text: the style's contents rectangle less the
  // field's own margins (2 pixels aside, 1 above and below).
  QRect TextArea() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins())
        .adjusted(2, 1, -2, -1);
  }
};

}  // namespace

BrowseEdit::BrowseEdit(QWidget* parent)
    : QWidget(parent), field_(new PathField(this)), button_(new QToolButton(this)) {
  button_->setText("...");
  button_->setFocusPolicy(Qt::NoFocus);
  picker_ = [this](const std::string& start) -> std::optional<std::string> {
    const QString chosen =
        QFileDialog::getExistingDirectory(window(), QString(), widgets::PathToDisplay(start));
    if (chosen.isEmpty()) return std::nullopt;
    return widgets::PathFromDisplay(chosen);
  };
  connect(field_, &QLineEdit::textEdited, this,
          [this](const QString& text) { path_ = widgets::PathFromDisplay(text); });
  connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (!path_.empty()) emit browsed();
  });
}

QString BrowseEdit::ShownText() const { return static_cast<const PathField*>(field_)->ShownText(); }

void BrowseEdit::SetPath(const std::string& path) {
  path_ = path;
  field_->setText(widgets::PathToDisplay(path));
}

void BrowseEdit::Browse() {
  if (!picker_) return;
  const std::optional<std::string> chosen = picker_(path_);
  if (!chosen) return;
  SetPath(*chosen);
  emit browsed();
}

void BrowseEdit::resizeEvent(QResizeEvent*) {
  field_->setGeometry(0, 0, width() - kButtonWidth, height());
  button_->setGeometry(width() - kButtonWidth, 0, kButtonWidth, height());
}
