// The main window from the keyboard alone: the tab walk, the arrows in a
// radio group, a visible mark on the control with the focus, the keys of
// the buttons, and Ctrl+Z for the undo of the last run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "core/settings_table.h"
#include "gui_support/mp3_fixtures.h"
#include "gui_support/program_windows.h"
#include "widgets/browse_edit.h"
#include "widgets/choice_list.h"
#include "widgets/image_list_box.h"
#include "widgets/link_label.h"
#include "widgets/panel.h"
#include "widgets/radio_group.h"
#include "widgets/text_edit.h"
#include "windows/UF_Main.h"

namespace {

using namespace std::string_literals;
using test_support::ClickOption;
using test_support::ListItems;
using test_support::ProgramWindows;
using Texts = std::vector<std::string>;

QWidget* Focus() { return QApplication::focusWidget(); }

std::string NameOf(const QWidget* w) {
  if (!w) return "(none)";
  if (!w->accessibleName().isEmpty()) return w->accessibleName().toStdString();
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
  return w->metaObject()->className();
}

// Presses `key` where the focus is, as the keyboard does.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(Focus(), static_cast<Qt::Key>(key), modifiers);
}

class KeyboardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    p_.Create();
    p_.ShowAndActivate();
    for (char c = 'a'; c <= 'e'; ++c)
      files_.push_back(p_.Dir().WriteFile("Five/"s + c + ".mp3", test_support::Audio(c)));
    test_support::DropPaths(F_Main->LBX_File->viewport(), {p_.Dir().Path("Five")});
    ASSERT_EQ(F_Main->Files.size(), 5u);
  }

  // The widgets Tab (or Shift+Tab) visits from the folder field until it is
  // back there.
  std::vector<QWidget*> Walk(Qt::KeyboardModifiers modifiers) {
    F_Main->DED_Folder->Field()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> seen = {Focus()};
    for (int i = 0; i < 40; ++i) {
      Press(Qt::Key_Tab, modifiers);
      if (Focus() == seen.front()) break;
      seen.push_back(Focus());
    }
    return seen;
  }

  // Runs `act` while `during` sees every pump of the run or undo it starts.
  void Walking(const std::function<void()>& act, const std::function<void()>& during) {
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      if (F_Main->RunActive) during();
    });
    sampler.start();
    act();
    sampler.stop();
  }

  ProgramWindows p_;
  Texts files_;
};

TEST_F(KeyboardWindow, TabFollowsTheColumnsWithOneStopPerRadioGroup) {
  ClickOption(F_Main->RGP_Nom_Titre, 2);  // its edit takes part
  ClickOption(F_Main->RGP_Nom_Genre, 2);  // and the genre list
  TF_Main* w = F_Main;
  const std::vector<QWidget*> expected = {
      w->DED_Folder->Field(),       w->LBX_File,
      w->RGP_Nom_Titre->Button(2),  w->EDT_Nom_Titre_Text,
      w->RGP_Nom_Artiste->Button(1), w->RGP_Nom_Album->Button(1),
      w->RGP_Nom_Comment->Button(0), w->RGP_Nom_Date->Button(0),
      w->RGP_Nom_Track->Button(0),  w->RGP_Nom_Genre->Button(2),
      w->CBX_Nom_Genre_List,        w->RGP_Nom_Category->Button(0),
      w->RGP_Tag->Button(0),        w->LBL_Liens_Web,
      w->LBL_Site_Zq};
  const auto names = [](const std::vector<QWidget*>& ws) {
    Texts out;
    for (const QWidget* x : ws) out.push_back(NameOf(x));
    return out;
  };
  EXPECT_EQ(names(Walk(Qt::NoModifier)), names(expected));
  std::vector<QWidget*> backwards = {expected.front()};
  backwards.insert(backwards.end(), expected.rbegin(), expected.rend() - 1);
  EXPECT_EQ(names(Walk(Qt::ShiftModifier)), names(backwards));
}

TEST_F(KeyboardWindow, ArrowKeysChooseWithinAGroupAndTabLeavesIt) {
  RadioGroup* g = F_Main->RGP_Nom_Titre;
  ASSERT_EQ(g->ItemIndex(), 1);
  g->Button(1)->setFocus(Qt::TabFocusReason);
  struct Step {
    int key;
    int index;
  };
  const Step steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},   {Qt::Key_Left, 0},
                        {Qt::Key_Up, 0},   {Qt::Key_Right, 1}, {Qt::Key_Right, 2}};
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_EQ(g->ItemIndex(), s.index) << s.key;
    EXPECT_EQ(Focus(), g->Button(s.index)) << s.key;
    EXPECT_TRUE(g->Button(s.index)->isChecked());
  }
  // The choice went through the option handler: the custom title is open
  // and the preview follows it.
  EXPECT_TRUE(F_Main->EDT_Nom_Titre_Text->isEnabled());
  EXPECT_EQ(F_Main->LBL_Titre_New->text().toStdString(), "Title : "s + std::string(ContactText));
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focus(), F_Main->EDT_Nom_Titre_Text);
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focus(), F_Main->RGP_Nom_Artiste->Button(1));
  Press(Qt::Key_Tab, Qt::ShiftModifier);
  Press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Focus(), g->Button(2));  // back on the chosen option, not the first
  // Space on the stop of a group with nothing chosen chooses its first option.
  F_Main->RGP_Nom_Comment->SetItemIndex(-1);
  F_Main->DED_Folder->Field()->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 6; ++i) Press(Qt::Key_Tab);
  ASSERT_EQ(Focus(), F_Main->RGP_Nom_Comment->Button(0));
  Press(Qt::Key_Space);
  EXPECT_EQ(F_Main->RGP_Nom_Comment->ItemIndex(), 0);
}

TEST_F(KeyboardWindow, EveryStopShowsAMarkWhileItHasTheFocus) {
  ClickOption(F_Main->RGP_Nom_Titre, 2);
  ClickOption(F_Main->RGP_Nom_Genre, 2);
  const auto area = [](QWidget* w) {
    const QRect r(w->mapTo(F_Main, QPoint(0, 0)), w->size());
    return F_Main->grab(r.adjusted(-3, -3, 3, 3).intersected(F_Main->rect())).toImage();
  };
  F_Main->DED_Folder->Field()->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> stops;
  for (int i = 0; i < 20; ++i) {
    Press(Qt::Key_Tab);
    QWidget* w = Focus();
    if (w == F_Main->DED_Folder->Field()) break;
    stops.push_back(w);
  }
  ASSERT_GE(stops.size(), 14u);
  for (QWidget* w : stops) {
    // Its look with the focus on the control before it, then on it.
    w->setFocus(Qt::TabFocusReason);
    const QImage focused = area(w);
    F_Main->DED_Folder->Field()->setFocus(Qt::TabFocusReason);
    const QImage unfocused = area(w);
    EXPECT_NE(focused, unfocused) << NameOf(w) << " shows no focus";
  }
}

TEST_F(KeyboardWindow, ButtonKeysWorkFromAnEditAndAreNamedInTheTooltips) {
  EXPECT_EQ(F_Main->BTN_Start->toolTip(), "Start the run (Ctrl+Return)");
  EXPECT_EQ(F_Main->BTN_Stop->toolTip(), "Stop the run or the undo (Esc)");
  EXPECT_EQ(F_Main->BTN_Clear_Liste->toolTip(), "Empty the list (Ctrl+Shift+Del)");
  EXPECT_EQ(F_Main->DED_Folder->Button()->toolTip(), "Choose a folder to add (Ctrl+O)");
  EXPECT_EQ(F_Main->BTN_Start->focusPolicy(), Qt::NoFocus);

  // The focus in the folder field, where Return has a meaning of its own.
  F_Main->DED_Folder->Field()->setFocus();
  Press(Qt::Key_Escape);  // "stop" is disabled: nothing happens
  EXPECT_FALSE(F_Main->StopRequested);
  Press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(ListItems(), (Texts{files_[0] + "|1", files_[1] + "|1", files_[2] + "|1", files_[3] + "|1",
                                files_[4] + "|1"}));
  EXPECT_EQ(F_Main->Files.size(), 5u);  // Return did not add the field's folder

  Press(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(F_Main->Files.empty());
  EXPECT_EQ(F_Main->DED_Folder->Field()->text(), QString::fromStdString(p_.DataFolder()));  // the field kept its text

  p_.pickerAnswers.push_back(p_.Dir().Path("Five"));
  Press(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(p_.pickerStarts.size(), 1u);
  EXPECT_EQ(F_Main->Files.size(), 5u);
  // The keypad's Enter starts too.
  F_Main->LBX_File->setFocus();
  Press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(ListItems().back(), files_[4] + "|1");
}

TEST_F(KeyboardWindow, EscapeStopsARunAndAnUndo) {
  ClickOption(F_Main->RGP_Nom_Comment, 1);
  F_Main->LBX_File->setFocus();
  Walking([] { Press(Qt::Key_Return, Qt::ControlModifier); },
          [] {
            if (F_Main->PNL_Process->Caption() == "processing 2 / 5" && !F_Main->StopRequested)
              Press(Qt::Key_Escape);
          });
  EXPECT_EQ(ListItems(), (Texts{files_[0] + "|1", files_[1] + "|1", files_[2] + "|0", files_[3] + "|0",
                                files_[4] + "|0"}));
  ASSERT_TRUE(F_Main->ACT_Undo->isEnabled());

  p_.confirmAnswers.push_back(true);
  Walking([] { Press(Qt::Key_Z, Qt::ControlModifier); },
          [] {
            if (F_Main->PNL_Process->Caption() == "restoring 1 / 2" && !F_Main->StopRequested)
              Press(Qt::Key_Escape);
          });
  EXPECT_EQ(p_.questions.size(), 1u);
  // From the last write back: b restored, a still to undo.
  EXPECT_EQ(p_.Dir().ReadFile(files_[1]), test_support::Audio('b'));
  EXPECT_NE(p_.Dir().ReadFile(files_[0]), test_support::Audio('a'));
  EXPECT_TRUE(F_Main->ACT_Undo->isEnabled());
}

TEST_F(KeyboardWindow, CtrlZUndoesTheLastRunUnlessTheFocusedEditHasTypingToUndo) {
  ClickOption(F_Main->RGP_Nom_Comment, 1);
  QTest::mouseClick(F_Main->BTN_Start, Qt::LeftButton);
  ASSERT_TRUE(F_Main->ACT_Undo->isEnabled());

  // The folder field has the focus at start-up, with nothing typed in it.
  F_Main->DED_Folder->Field()->setFocus();
  Press(Qt::Key_Z, Qt::ControlModifier);  // asked, and answered No
  ASSERT_EQ(p_.questions.size(), 1u);
  EXPECT_EQ(p_.questions[0], "Restore the tags of 5 files as they were before the last run?");

  // Typing in an edit: Ctrl+Z takes the typing back first.
  TextEdit* edit = F_Main->EDT_Nom_Comment_Text;
  edit->setFocus();
  edit->end(false);
  QTest::keyClicks(edit, "xy");
  const QString typed = edit->text();
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(edit->text(), typed);
  EXPECT_EQ(p_.questions.size(), 1u);
  while (edit->isUndoAvailable()) Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->Text(), std::string(ContactText));
  EXPECT_EQ(p_.questions.size(), 1u);
  // Nothing of its own left: the next Ctrl+Z is for the run.
  p_.confirmAnswers.push_back(true);
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(p_.questions.size(), 2u);
  for (char c = 'a'; c <= 'e'; ++c) EXPECT_EQ(p_.Dir().ReadFile(files_[c - 'a']), test_support::Audio(c)) << c;
}

}  // namespace
