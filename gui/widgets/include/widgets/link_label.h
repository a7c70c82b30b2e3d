// A label that opens a web address when clicked.
#pragma once

#include <QLabel>
#include <QString>
#include <functional>

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  using Opener = std::function<void(const QString& url)>;

  // Blue, underlined, with a pointing-hand cursor. Until SetOpener is
  // called, a click hands the address to the desktop's web browser.
  explicit LinkLabel(const QString& text, const QString& url, QWidget* parent = nullptr);

  // The text colour (blue until set).
  void SetLinkColor(const QColor& color);
  QColor LinkColor() const;

  const QString& Url() const { return url_; }
  void SetOpener(Opener opener) { opener_ = std::move(opener); }

  // Opens the address, as a click does. Tab reaches the link, and Enter or
  // Space opens it; while it has the focus a dotted frame marks it.
  void Open();

 signals:
  void linkClicked(const QString& url);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString url_;
  Opener opener_;
};
