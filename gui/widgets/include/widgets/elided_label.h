// A one-line label that shows as much of its text as fits and marks the cut
// with "…"; while the text is cut, its tooltip shows the whole of it.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

  // What the label draws: the text on one line (line breaks shown as
  // blanks), cut at the right with "…" when it is wider than the label.
  QString ShownText() const;
  bool IsElided() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The text as one line: line breaks and tabs become blanks.
QString OneLine(QString text);
