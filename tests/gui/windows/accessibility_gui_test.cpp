// What a screen reader learns of the main window, read through Qt's
// accessibility interfaces (the ones its AT-SPI bridge serves): every
// control named by its field and option, radio groups as named groups of
// radio buttons, the values of the count, the status and the progress, and
// the tag panels read field by field.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "support/tag_fixtures.h"
#include "widgets/browse_edit.h"
#include "widgets/choice_list.h"
#include "widgets/image_list_box.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/progress_bar.h"
#include "widgets/radio_group.h"
#include "widgets/status_bar.h"
#include "widgets/text_edit.h"
#include "windows/UF_Main.h"

namespace {

using namespace std::string_literals;
using test_support::ProgramWindows;

// Returns Qt's accessibility interface for the object. Name and Value below dereference it without
// a null check, so use them only on objects the test expects Qt to expose.
QAccessibleInterface* Of(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
// Name is the label a screen reader announces for a control. Value is its current content, such as
// a count, a caption or the chosen entry.
std::string Name(QObject* o) { return Of(o)->text(QAccessible::Name).toStdString(); }
std::string Value(QObject* o) { return Of(o)->text(QAccessible::Value).toStdString(); }

// Each test starts with the window created, shown and activated, and with two files on the list: a
// tagged song at row 0 and an untagged one at row 1.
class AccessibleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    p_.Create();
    p_.ShowAndActivate();
    // The `s` literals keep the leading "\0" inside the string instead of ending it there. That
    // byte is the ID3v2 text-encoding byte of each frame body.
    song_ = p_.Dir().WriteFile(
        "Album/01 Song.mp3",
        test_support::Tag(test_support::Frame("TIT2", "\0kites"s) + test_support::Frame("TPE1", "\0Maren"s)) +
            test_support::Audio());
    // This file has audio only and no tag, so its fields later read as bare field names.
    other_ = p_.Dir().WriteFile("Album/02 Other.mp3", test_support::Audio());
    // The paths are dropped on the list's viewport, as a drag would deliver them. The ASSERT ends
    // the test if the drop did not add both files, because later tests depend on rows 0 and 1.
    test_support::DropPaths(F_Main->LBX_File->viewport(), {song_, other_});
    ASSERT_EQ(F_Main->Files.size(), 2u);
  }
  ProgramWindows p_;
  std::string song_, other_;
};

// Each accessible name joins the field and the option, so a radio button or text box read on its
// own still says which field it belongs to.
TEST_F(AccessibleWindow, EveryControlHasARoleAndANameThatSaysItsFieldAndOption) {
  TF_Main* w = F_Main;
  struct Case {
    QObject* control;
    QAccessible::Role role;
    const char* name;
  };
  // The count reads 2 because of the two files SetUp dropped. The status reads 0/0 because no run
  // has started.
  const Case cases[] = {
      {w, QAccessible::Window, "Quillon"},
      {w->DED_Folder->Field(), QAccessible::EditableText, "Folder"},
      {w->DED_Folder->Button(), QAccessible::Button, "Choose a folder"},
      {w->LBX_File, QAccessible::List, "File list"},
      {w->BTN_Clear_Liste, QAccessible::Button, "clear list"},
      {w->BTN_Start, QAccessible::Button, "start"},
      {w->BTN_Stop, QAccessible::Button, "stop"},
      {w->RGP_Nom_Titre, QAccessible::Grouping, "Title"},
      {w->RGP_Nom_Titre->Button(0), QAccessible::RadioButton, "Title: no change"},
      {w->RGP_Nom_Titre->Button(1), QAccessible::RadioButton, "Title: file name"},
      {w->RGP_Nom_Artiste->Button(1), QAccessible::RadioButton, "Artist: folder name"},
      {w->RGP_Nom_Track, QAccessible::Grouping, "Track"},
      {w->RGP_Nom_Track->Button(1), QAccessible::RadioButton, "Track: automatic numbering"},
      {w->RGP_Tag->Button(1), QAccessible::RadioButton, "Tag: Skip MP3 files already tagged"},
      {w->EDT_Nom_Titre_Text, QAccessible::EditableText, "Title: custom text"},
      {w->EDT_Nom_Artist_Text, QAccessible::EditableText, "Artist: custom text"},
      {w->EDT_Nom_Album_Text, QAccessible::EditableText, "Album: custom text"},
      {w->EDT_Nom_Comment_Text, QAccessible::EditableText, "Comment: custom text"},
      {w->EDT_Nom_Date, QAccessible::EditableText, "Date: custom date"},
      {w->EDT_Nom_Genre_Text, QAccessible::EditableText, "Genre: custom text"},
      {w->EDT_Nom_Category_Text, QAccessible::EditableText, "Category: custom text"},
      {w->CBX_Nom_Genre_List, QAccessible::ComboBox, "Genre: from a list"},
      {w->CBX_Nom_Category_List, QAccessible::ComboBox, "Category: from a list"},
      {w->LBL_Liens_Web, QAccessible::Link, "Get the latest version here ..."},
      {w->PNL_Nb_File, QAccessible::StaticText, "Number of files: 2"},
      {w->PNL_Process, QAccessible::StatusBar, "Status: processing 0/0"},
      {w->PGB_Progression, QAccessible::ProgressBar, "Progress"},
      {w->PNL_Before, QAccessible::Grouping, "Actual tags"},
      {w->PNL_After, QAccessible::Grouping, "New tags"},
  };
  // Each failure message carries the expected name, so the failing control can be identified.
  for (const Case& c : cases) {
    QAccessibleInterface* i = Of(c.control);
    // An ASSERT here stops the loop at the first control that has no interface, before its role or
    // name is read.
    ASSERT_NE(i, nullptr) << c.name;
    EXPECT_EQ(i->role(), c.role) << c.name;
    EXPECT_EQ(i->text(QAccessible::Name).toStdString(), c.name);
  }
}

// Every RadioGroup under the main window is checked the same way, so a group added later is
// covered without extending a table.
TEST_F(AccessibleWindow, RadioGroupsAreNamedGroupsOfRadioButtonsThatSayWhichIsChosen) {
  int groups = 0;
  for (RadioGroup* g : F_Main->findChildren<RadioGroup*>()) {
    ++groups;
    QAccessibleInterface* group = Of(g);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_FALSE(group->text(QAccessible::Name).isEmpty());
    // An ASSERT makes sure the interface has one child per button, so child(i) below stays in
    // range and pairs with Button(i).
    ASSERT_EQ(group->childCount(), g->Count());
    for (int i = 0; i < g->Count(); ++i) {
      QAccessibleInterface* option = group->child(i);
      EXPECT_EQ(option->role(), QAccessible::RadioButton);
      EXPECT_EQ(option->text(QAccessible::Name),
                group->text(QAccessible::Name) + ": " + g->Button(i)->text());
      EXPECT_TRUE(option->state().checkable);
      // Only the button at ItemIndex may report checked. With ItemIndex at -1, no button is
      // checked.
      EXPECT_EQ(static_cast<bool>(option->state().checked), i == g->ItemIndex()) << g->Caption() << " " << i;
    }
  }
  // Pinning the count makes a group that is added or lost show up here. It also keeps the loop
  // above from passing by seeing no groups at all.
  EXPECT_EQ(groups, 9);
  // A choice made through the interface, as a screen reader's user does.
  QAccessibleInterface* option = Of(F_Main->RGP_Nom_Genre->Button(2));
  // The choice is made through whichever action the interface lists first. The next two lines
  // check that both the group's index and the interface's checked state follow it.
  option->actionInterface()->doAction(option->actionInterface()->actionNames().front());
  EXPECT_EQ(F_Main->RGP_Nom_Genre->ItemIndex(), 2);
  EXPECT_TRUE(option->state().checked);
}

// The combo box's Value is the entry it shows. Choosing another entry through SelectText must
// change that Value and leave the list collapsed.
TEST_F(AccessibleWindow, DropDownListsSayTheirFieldAndHoldTheEntryAsValue) {
  QAccessibleInterface* list = Of(F_Main->CBX_Nom_Genre_List);
  EXPECT_EQ(list->text(QAccessible::Value), "Rock");
  F_Main->CBX_Nom_Genre_List->SelectText("Folk");
  EXPECT_EQ(list->text(QAccessible::Value), "Folk");
  EXPECT_EQ(list->text(QAccessible::Name), "Genre: from a list");
  EXPECT_TRUE(list->state().collapsed);
}

// The count's Value is the bare number, while its Name adds the label.
TEST_F(AccessibleWindow, CountStatusAndProgressExposeTheirValues) {
  EXPECT_EQ(Value(F_Main->PNL_Nb_File), "2");
  // Clearing the list drops both files, so the count falls to 0 in the Name and the Value.
  F_Main->BTN_Clear_ListeClick(F_Main);
  EXPECT_EQ(Name(F_Main->PNL_Nb_File), "Number of files: 0");
  EXPECT_EQ(Value(F_Main->PNL_Nb_File), "0");

  // The status Value is the caption alone, and its Name prefixes "Status: ".
  F_Main->PNL_Process->SetCaption("processing 3 / 12");
  EXPECT_EQ(Name(F_Main->PNL_Process), "Status: processing 3 / 12");
  EXPECT_EQ(Value(F_Main->PNL_Process), "processing 3 / 12");

  PercentProgressBar* bar = F_Main->PGB_Progression;
  bar->SetMax(12);
  bar->SetPosition(3);
  QAccessibleInterface* i = Of(bar);
  // With a maximum of 12 and a position of 3, the text reads 3/12 = 25, formatted as "25 %". The
  // value interface gives the raw numbers 3, 0 and 12.
  EXPECT_EQ(i->text(QAccessible::Value), "25 %");
  QAccessibleValueInterface* value = i->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 3);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 12);
  value->setCurrentValue(7);  // it shows progress; it takes none
  EXPECT_EQ(bar->Position(), 3);
}

// Each label's name has three parts: the panel title, the field, and the value if there is one. A
// field with no value, such as Comment here, reads as the field alone.
TEST_F(AccessibleWindow, TagPanelsReadFieldByFieldUnderTheirTitles) {
  ASSERT_EQ(F_Main->LBX_File->ItemIndex(), 0);
  EXPECT_EQ(Name(F_Main->LBL_Titre), "Actual tags: Title: kites");
  EXPECT_EQ(Name(F_Main->LBL_Artist), "Actual tags: Artist: Maren");
  EXPECT_EQ(Name(F_Main->LBL_Comment), "Actual tags: Comment");
  EXPECT_EQ(Name(F_Main->LBL_Titre_New), "New tags: Title: 01 Song");  // the title from the file name
  EXPECT_EQ(Name(F_Main->LBL_Album_New), "New tags: Album: Album");
  EXPECT_EQ(Name(F_Main->LBL_Track_New), "New tags: Track");
  // The panels hold their labels, in the order they are read.
  QAccessibleInterface* panel = Of(F_Main->PNL_Before);
  QStringList read;
  for (int i = 0; i < panel->childCount(); ++i) read << panel->child(i)->text(QAccessible::Name);
  EXPECT_EQ(read.mid(1, 3), (QStringList{"Actual tags: Title: kites", "Actual tags: Artist: Maren",
                                         "Actual tags: Album"}));
  // Another file selected: the names follow.
  F_Main->LBX_File->SetItemIndex(1);
  // The click handler runs after the index changes, as a mouse click would trigger it, so both
  // panels reload for row 1.
  F_Main->LBX_FileClick(F_Main);
  // Row 1 has no tag, so its title reads bare. The new title still comes from its file name.
  EXPECT_EQ(Name(F_Main->LBL_Titre), "Actual tags: Title");
  EXPECT_EQ(Name(F_Main->LBL_Titre_New), "New tags: Title: 02 Other");
}

// The fixture's openedUrls collects each address the window asks to open. This lets the test check
// a link press without opening a browser.
TEST_F(AccessibleWindow, LinksArePressedThroughTheirInterface) {
  QAccessibleInterface* link = Of(F_Main->LBL_Site_Zq);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Value), "https://quillon.invalid");
  ASSERT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // The press goes through the standard press action, and the test first makes sure that action is
  // listed.
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(p_.openedUrls.size(), 1u);
  EXPECT_EQ(p_.openedUrls[0], "https://quillon.invalid");
  // And from the keyboard.
  F_Main->LBL_Liens_Web->setFocus(Qt::TabFocusReason);
  QTest::keyClick(F_Main->LBL_Liens_Web, Qt::Key_Return);
  ASSERT_EQ(p_.openedUrls.size(), 2u);
  EXPECT_EQ(p_.openedUrls[1], "https://quillon.invalid/download");
}

// Nothing a user can reach is left without a name: every visible interface
// in the window's tree with the role of a control, a value or a group.
TEST_F(AccessibleWindow, NoVisibleControlIsUnnamed) {
  // These are the roles counted as user-reachable. Any interface with one of them must have a name
  // that is not blank.
  const QList<QAccessible::Role> named = {
      QAccessible::PushButton, QAccessible::Button,      QAccessible::RadioButton, QAccessible::CheckBox,
      QAccessible::EditableText, QAccessible::ComboBox,  QAccessible::List,        QAccessible::Link,
      QAccessible::ProgressBar,  QAccessible::StatusBar, QAccessible::StaticText,  QAccessible::Grouping,
      QAccessible::Graphic};
  std::vector<std::string> unnamed;
  int controls = 0;
  // A std::function lets the lambda call itself. The depth cap of 12 bounds the walk, and an
  // invisible node is skipped together with everything below it.
  std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* node, int depth) {
    if (!node || depth > 12 || node->state().invisible) return;
    // Only interfaces backed by a widget count, so list rows and other child elements without
    // their own widget are not required to have a name.
    if (named.contains(node->role()) && node->object() && node->object()->isWidgetType()) {
      ++controls;
      if (node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed.push_back(std::string(node->object()->metaObject()->className()) + " role " +
                          std::to_string(node->role()));
    }
    for (int i = 0; i < node->childCount(); ++i) visit(node->child(i), depth + 1);
  };
  visit(Of(F_Main), 0);
  // Requiring at least 60 controls shows the walk really covered the window, so an empty unnamed
  // list is not met vacuously.
  EXPECT_GE(controls, 60);
  EXPECT_EQ(unnamed, std::vector<std::string>{});
}

}  // namespace
