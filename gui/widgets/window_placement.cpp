/*
 * Stores a window's placement in one section of an INI file and restores its position from there.
 * Save loads the file and sets seven keys in the layout of a window-placement record. It then
 * writes the whole document back in a single save, and reports a failure through reporter_ when
 * one is set. Restore moves the window to the stored top-left corner only when the stored
 * PixelsPerInch equals the one given and NormPos parses as four comma-separated integers; in every
 * other case it moves the window to 0, 0 and returns false. Size and show state are written but
 * never read back.
 */
#include "widgets/window_placement.h"

#include <QWidget>
#include <charconv>
#include <string_view>

#include "platform/ini_file.h"

namespace {
// What the window-placement record holds for a window shown normally.
constexpr int kFormVersion = 0;
constexpr int kFlags = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
// Written as the minimized and maximized positions, since none are tracked.
constexpr const char* kUnknownMinMax = "-1,-1,-1,-1";

// Only spaces and tabs are trimmed, and only at the two ends.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int> ParseInt(std::string_view s) {
  s = Trimmed(s);
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole trimmed text must be one int: " -5 " gives -5, while "", "12x", "+5" and values out
  // of int range give nullopt.
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}
}  // namespace

std::optional<WindowPlacement::Rect> WindowPlacement::ParseRect(const std::string& text) {
  int values[4];
  std::string_view rest(text);
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = rest.find(',');
    const bool last = i == 3;
    // Exactly three commas are required: "1,2,3" fails at the third item for want of a comma, and
    // "1,2,3,4,5" fails at the fourth because a comma remains.
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    const std::optional<int> v = ParseInt(last ? rest : rest.substr(0, comma));
    if (!v) return std::nullopt;
    values[i] = *v;
    if (!last) rest.remove_prefix(comma + 1);
  }
  // As Save writes them, the last two numbers are the right and bottom edges; Restore uses only
  // the first two.
  return Rect{values[0], values[1], values[2], values[3]};
}

bool WindowPlacement::Restore(QWidget& window, int pixelsPerInch) const {
  const std::optional<platform::IniDocument> stored = platform::IniFile(path_).Load();
  std::optional<std::string> ppi, norm;
  if (stored) {
    ppi = stored->Value(section_, "PixelsPerInch");
    norm = stored->Value(section_, "NormPos");
  }
  std::optional<Rect> rect;
  // An unreadable PixelsPerInch parses to nullopt, which never equals the given value, so it
  // counts as a mismatch.
  if (ppi && norm && ParseInt(*ppi) == pixelsPerInch) rect = ParseRect(*norm);
  if (!rect) {
    // A missing file, a missing key or a mismatch all leave the window at the screen origin.
    window.move(0, 0);
    return false;
  }
  window.move(rect->left, rect->top);
  return true;
}

bool WindowPlacement::Save(const QWidget& window, int pixelsPerInch) const {
  const platform::IniFile ini(path_);
  std::optional<platform::IniDocument> document = ini.Load();
  const QRect frame = window.frameGeometry();
  const int showCmd = window.isMinimized()   ? kShowMinimized
                      : window.isMaximized() ? kShowMaximized
                                             : kShowNormal;
  // Example: a frame at 100, 50 of size 800 by 600 is written as "100,50,900,650".
  const std::string normPos = std::to_string(frame.left()) + "," + std::to_string(frame.top()) + "," +
                              std::to_string(frame.left() + frame.width()) + "," +
                              std::to_string(frame.top() + frame.height());
  const std::pair<const char*, std::string> values[] = {
      {"FormVersion", std::to_string(kFormVersion)},
      {"Flags", std::to_string(kFlags)},
      {"ShowCmd", std::to_string(showCmd)},
      {"PixelsPerInch", std::to_string(pixelsPerInch)},
      {"MinMaxPos", kUnknownMinMax},
      {"NormPos", normPos},
      {"Visible", window.isVisible() ? "1" : "0"},
  };
  // All seven keys go in one replacement of the file, so that a crash leaves
  // the old placement or the new one, never a mix or a cut file.
  bool saved = document.has_value();
  // The && chain stops at the first failure, so after it no further key is set and nothing is
  // saved; an unloadable file also makes saved false before the document is dereferenced.
  for (const auto& [key, value] : values) saved = saved && document->SetValue(section_, key, value);
  saved = saved && ini.Save(*document);
  if (!saved && reporter_)
    reporter_(QString::fromUtf8("Impossible d'écrire dans %1")
                  .arg(QString::fromLocal8Bit(path_.data(), static_cast<qsizetype>(path_.size()))));
  return saved;
}
