// What screen readers learn of the widget set's own classes, through Qt's
// accessibility interfaces (and from there AT-SPI):
// - RadioGroup: a group (role Grouping) named by its caption; its options
//   are radio buttons named "<caption>: <option>".
// - Panel: a text (StaticText, or the role set with SetAccessibleRole) whose
//   name is its accessible name and its caption, "Number of files: 12", and
//   whose value is the caption; a panel without either is a plain pane.
// - PercentProgressBar: a progress bar whose value is its position (between
//   0 and its maximum) and whose value text is the percentage, "42 %".
// - StatusPanelBar: a text named by its text.
// - LinkLabel: a link named by its text, with a press action that opens it.
// - ChoiceList: a drop-down list named by its accessible name (its entry
//   while it has none), whose value is the selected entry.
// - A plain QWidget that is a window: an application window named by its
//   title.
// Names and values changed by the program are announced as they change.
#pragma once

#include <QAccessible>

class QObject;

namespace widgets {

// Installs the interfaces above; the widgets call it themselves, and a second
// call does nothing.
void InstallAccessibility();

// Announces to assistive technology that `object`'s name changed and that
// its value is now `value`.
void AnnounceChange(QObject* object, const QVariant& value);

}  // namespace widgets
