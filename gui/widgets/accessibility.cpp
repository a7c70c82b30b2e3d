/*
 * Gives the program's own widgets roles, names, values and actions that assistive tools can read,
 * through a factory Qt consults for an object's accessible interface. Factory matches the class
 * name it is handed and wraps the widget in one of the interface classes here. These classes read
 * the caption, text, percent or URL from the widget on every query instead of storing it. Objects
 * it does not match get null. InstallAccessibility registers the factory once, and AnnounceChange
 * tells listening tools that a widget's shown text or value changed.
 */
#include "widgets/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <algorithm>

#include "widgets/choice_list.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/progress_bar.h"
#include "widgets/radio_group.h"
#include "widgets/status_bar.h"
#include "widgets/text.h"

namespace widgets {

namespace {

// "Name: text" when both are there, else whichever is.
QString Joined(const QString& name, const QString& text) {
  if (name.isEmpty()) return text;
  if (text.isEmpty()) return name;
  return name + QStringLiteral(": ") + text;
}

// Reported as a grouping; its name falls back to the group's caption only when no accessible name
// was set.
class RadioGroupAccessible : public QAccessibleWidget {
 public:
  explicit RadioGroupAccessible(RadioGroup* group) : QAccessibleWidget(group, QAccessible::Grouping) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return FromText(static_cast<const RadioGroup*>(widget())->Caption());
    return QAccessibleWidget::text(t);
  }
};

class PanelAccessible : public QAccessibleWidget {
 public:
  explicit PanelAccessible(Panel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

  // A role set on the panel itself wins; otherwise a captioned panel reads as static text and one
  // without a caption as a plain pane.
  QAccessible::Role role() const override {
    if (panel()->AccessibleRole() != QAccessible::NoRole) return panel()->AccessibleRole();
    return panel()->Caption().empty() ? QAccessible::Pane : QAccessible::StaticText;
  }

  QString text(QAccessible::Text t) const override {
    const QString caption = FromText(panel()->Caption());
    // A panel named "Album" with caption "12 tracks" is announced as "Album: 12 tracks", while its
    // value holds just the caption.
    if (t == QAccessible::Name) return Joined(widget()->accessibleName(), caption);
    if (t == QAccessible::Value) return caption;
    return QAccessibleWidget::text(t);
  }

 private:
  const Panel* panel() const { return static_cast<const Panel*>(widget()); }
};

class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ProgressAccessible(PercentProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

  // Qt reaches currentValue and the limits below only by asking for the value interface through
  // this cast.
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QString text(QAccessible::Text t) const override {
    // The spoken value is the bar's percent, so 40 reads as "40 %", whereas currentValue reports
    // the raw position.
    if (t == QAccessible::Value) return QString::number(bar()->Percent()) + QStringLiteral(" %");
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override {
    // A maximum of zero or less is reported as 0 and the position is clamped into 0..max, so
    // position 150 with max 100 reports 100.
    const int max = bar()->Max() > 0 ? bar()->Max() : 0;
    return std::clamp(bar()->Position(), 0, max);
  }
  void setCurrentValue(const QVariant&) override {}  // shows progress, takes none
  QVariant maximumValue() const override { return bar()->Max() > 0 ? bar()->Max() : 0; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 0; }

 private:
  const PercentProgressBar* bar() const { return static_cast<const PercentProgressBar*>(widget()); }
};

class StatusBarAccessible : public QAccessibleWidget {
 public:
  explicit StatusBarAccessible(StatusPanelBar* bar) : QAccessibleWidget(bar, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    const QString shown = static_cast<const StatusPanelBar*>(widget())->Text();
    if (t == QAccessible::Name) return Joined(widget()->accessibleName(), shown);
    if (t == QAccessible::Value) return shown;
    return QAccessibleWidget::text(t);
  }
};

class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    const auto* link = static_cast<const LinkLabel*>(widget());
    // Without an accessible name the link is named by its visible text; its value is the target
    // URL.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return link->text();
    if (t == QAccessible::Value) return link->Url();
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }
  // The press action opens the link through the label itself; any other action goes to the base
  // class.
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      static_cast<LinkLabel*>(widget())->Open();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// Qt names a drop-down list after its entry on Linux and leaves the field to
// a label next to it; this one says both, "Genre: from a list", with the
// entry as its value, and opens with the press action.
class ChoiceListAccessible : public QAccessibleWidget {
 public:
  explicit ChoiceListAccessible(ChoiceList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    const auto* list = static_cast<const ChoiceList*>(widget());
    // An explicit accessible name is used as is; only without one does the current entry double as
    // the name.
    if (t == QAccessible::Name) return widget()->accessibleName().isEmpty() ? list->currentText()
                                                                             : widget()->accessibleName();
    if (t == QAccessible::Value) return list->currentText();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // Expanded follows whether the popup view is visible right now, and collapsed is kept as its
    // exact opposite.
    s.expanded = static_cast<const ChoiceList*>(widget())->view()->isVisible();
    s.collapsed = !s.expanded;
    return s;
  }

  QStringList actionNames() const override {
    return QStringList(showMenuAction()) + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      static_cast<ChoiceList*>(widget())->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // Null and non-widget objects get no interface; the casts below rely on the class name match
  // alone to know the widget's type.
  if (!object || !object->isWidgetType()) return nullptr;
  if (className == QLatin1String("RadioGroup")) return new RadioGroupAccessible(static_cast<RadioGroup*>(object));
  if (className == QLatin1String("Panel")) return new PanelAccessible(static_cast<Panel*>(object));
  if (className == QLatin1String("PercentProgressBar"))
    return new ProgressAccessible(static_cast<PercentProgressBar*>(object));
  if (className == QLatin1String("StatusPanelBar"))
    return new StatusBarAccessible(static_cast<StatusPanelBar*>(object));
  if (className == QLatin1String("LinkLabel")) return new LinkAccessible(static_cast<LinkLabel*>(object));
  if (className == QLatin1String("ChoiceList")) return new ChoiceListAccessible(static_cast<ChoiceList*>(object));
  // A plain widget that is a window of its own is an application window (a
  // frame) named by its title, not an anonymous filler.
  if (className == QLatin1String("QWidget") && static_cast<QWidget*>(object)->windowType() == Qt::Window)
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // The static local's initializer runs once per process, so calling this again does not register
  // the factory a second time.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

void AnnounceChange(QObject* object, const QVariant& value) {
  // With no assistive client active no events are built; otherwise the name event goes first,
  // because panel and status bar names embed their shown text, then the value event carries the
  // new value.
  if (!QAccessible::isActive()) return;
  QAccessibleEvent name(object, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  QAccessibleValueChangeEvent changed(object, value);
  QAccessible::updateAccessibility(&changed);
}

}  // namespace widgets
