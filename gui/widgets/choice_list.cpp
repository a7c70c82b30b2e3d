/*
 * A drop-down list that cannot be edited, keeps its entries in a fixed order and shows up to 20 of
 * them at once. It emits changed() only for selections made by the user. SetItems sorts the
 * entries with ChoiceOrderLess, refills the list and leaves nothing selected. SetItemIndex and
 * SelectText make selections from the program. Each of these raises settingFromProgram_ around its
 * change, so the currentIndexChanged handler stays silent.
 */
#include "widgets/choice_list.h"

#include <QListView>
#include <algorithm>

#include "widgets/accessibility.h"
#include "widgets/text.h"

namespace {
constexpr int kVisibleEntries = 20;

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTieBreakOnly(char c) { return c == '-' || c == '\''; }

// Drops '-' and '\'' and folds ASCII case, so "Rock-n-Roll" and "rocknroll" both give "rocknroll"
// and sort next to each other.
std::string PrimaryKey(std::string_view s) {
  std::string key;
  key.reserve(s.size());
  for (char c : s)
    if (!IsTieBreakOnly(c)) key.push_back(Folded(c));
  return key;
}

std::string FoldedCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Folded(c);
  return out;
}

// Bytes compared as unsigned: UTF-8 then sorts in code point order, every
// letter beyond ASCII after the ASCII ones.
bool BytesLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}
}  // namespace

ChoiceList::ChoiceList(QWidget* parent) : QComboBox(parent) {
  widgets::InstallAccessibility();
  setEditable(false);
  setMaxVisibleItems(kVisibleEntries);
  // Styles that open the list as a menu would ignore the visible count. The
  // colours are the palette's, so the list reads on a dark theme too.
  setView(new QListView(this));
  setStyleSheet("QComboBox { combobox-popup: 0; }");
  connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!settingFromProgram_) emit changed();
  });
}

// There are three levels. If the primary keys differ they decide, and the marks are ignored. Next
// the folded text is compared with the marks kept, so "a-b" comes before "ab" because '-' (0x2D)
// is below 'b'. Last the raw bytes are compared, so "Ab" comes before "ab".
bool ChoiceList::ChoiceOrderLess(std::string_view a, std::string_view b) {
  const std::string ka = PrimaryKey(a), kb = PrimaryKey(b);
  if (ka != kb) return BytesLess(ka, kb);
  const std::string fa = FoldedCopy(a), fb = FoldedCopy(b);
  if (fa != fb) return BytesLess(fa, fb);
  return BytesLess(std::string(a), std::string(b));
}

void ChoiceList::SetItems(std::vector<std::string> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const std::string& a, const std::string& b) { return ChoiceOrderLess(a, b); });
  // Clearing the list and adding the first item both change the current index, and the flag keeps
  // those changes from being reported as changed().
  settingFromProgram_ = true;
  clear();
  for (const std::string& item : items) addItem(widgets::FromText(item));
  setCurrentIndex(-1);
  settingFromProgram_ = false;
}

std::vector<std::string> ChoiceList::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < count(); ++i) items.push_back(widgets::ToText(itemText(i)));
  return items;
}

void ChoiceList::SetItemIndex(int index) {
  settingFromProgram_ = true;
  // An index out of range, such as 5 in a list of 3, clears the selection.
  setCurrentIndex(index >= 0 && index < count() ? index : -1);
  settingFromProgram_ = false;
}

// The first entry that equals the text, ignoring case, is selected. If none does, the selection is
// cleared and the call returns false.
bool ChoiceList::SelectText(std::string_view text) {
  for (int i = 0; i < count(); ++i) {
    if (widgets::EqualsIgnoringCase(widgets::ToText(itemText(i)), text)) {
      SetItemIndex(i);
      return true;
    }
  }
  SetItemIndex(-1);
  return false;
}

std::string ChoiceList::SelectedText() const {
  return currentIndex() < 0 ? std::string() : widgets::ToText(itemText(currentIndex()));
}
