#include "core/settings_table.h"

#include <optional>

#include "core/settings_ops.h"
#include "platform/ini_file.h"

int FindSettingRow(std::string_view key) {
  for (std::size_t i = 0; i < SettingsTable.size(); ++i) {
    if (SettingsTable[i].Key == key) return static_cast<int>(i);
  }
  return -1;
}

std::string DefaultSettingText(const SettingRow& row, const std::string& DataFolder) {
  switch (row.Default) {
    case SettingDefault::kText:
      return std::string(row.TextDefault);
    case SettingDefault::kContactText:
      return std::string(ContactText);
    case SettingDefault::kDataFolder:
      return DataFolder;
    case SettingDefault::kInteger:
      break;
  }
  return std::string();
}

namespace {

// `document` with each missing key added with its default, in table order,
// as LoadSettings stores them. A default that cannot stand on one line is
// left out.
platform::IniDocument WithDefaults(platform::IniDocument document, const std::string& DataFolder) {
  for (const SettingRow& row : SettingsTable) {
    if (document.Value(row.Section, row.Key)) continue;
    const std::string fallback =
        IsIntegerSetting(row) ? std::to_string(row.IntegerDefault) : DefaultSettingText(row, DataFolder);
    (void)document.SetValue(row.Section, row.Key, fallback);
  }
  return document;
}

// The 19 values `document` holds; a missing key gives 0 or the empty text.
SettingValues ValuesOf(const platform::IniDocument& document) {
  SettingValues values;
  for (std::size_t i = 0; i < SettingsTable.size(); ++i) {
    const SettingRow& row = SettingsTable[i];
    const std::optional<std::string> text = document.Value(row.Section, row.Key);
    if (!text) continue;
    if (IsIntegerSetting(row)) {
      values[i].Integer = ParseSettingInteger(*text);
    } else if (IsPathSetting(row)) {
      values[i].Text = SettingPath(*text);
    } else {
      values[i].Text = SettingText(*text);
    }
  }
  return values;
}

}  // namespace

SettingValues LoadSettings(const std::string& FileName, const std::string& DataFolder) {
  const platform::IniFile file(FileName);
  std::optional<platform::IniDocument> stored = file.Load();
  if (!stored) return SettingValues{};
  platform::IniDocument completed = WithDefaults(*stored, DataFolder);
  // The defaults count only once they are in the file.
  if (completed.Changed() && file.Save(completed)) stored = std::move(completed);
  return ValuesOf(*stored);
}

SettingValues PeekSettings(const std::string& FileName, const std::string& DataFolder) {
  const std::optional<platform::IniDocument> stored = platform::IniFile(FileName).Load();
  return ValuesOf(WithDefaults(stored.value_or(platform::IniDocument()), DataFolder));
}

bool SaveSettings(const std::string& FileName, const SettingValues& values) {
  const platform::IniFile file(FileName);
  std::optional<platform::IniDocument> document = file.Load();
  // A file that cannot be read is never replaced by one holding only these keys.
  if (!document) return false;
  bool allSet = true;
  for (std::size_t i = 0; i < SettingsTable.size(); ++i) {
    const SettingRow& row = SettingsTable[i];
    const std::string text = IsIntegerSetting(row) ? std::to_string(values[i].Integer) : values[i].Text;
    allSet = document->SetValue(row.Section, row.Key, text) && allSet;
  }
  return file.Save(*document) && allSet;
}
