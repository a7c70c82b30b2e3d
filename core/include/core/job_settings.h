// The job as the settings file describes it: where the data folder is, what
// the stored values mean as rules, and the lists the two list choices pick
// from. The window shows the same values in its controls; the headless run
// reads them from here, so that both take the same rules from one file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/rules.h"
#include "core/settings_table.h"

// The data folder's name under the user's local data folder, and the
// settings file in it.
inline constexpr std::string_view kDataFolderName = "_data_Quillon";
inline constexpr std::string_view kSettingsFileName = "datas.ini";

// The data folder with its trailing delimiter: the user's local data folder
// (platform::LocalDataFolder) + "/" + kDataFolderName + "/".
std::string DataFolderPath();

// The entries of the genre and category lists, as the window lists them.
const std::vector<std::string>& GenreChoices();
const std::vector<std::string>& CategoryChoices();

// The rules the loaded values give, exactly as the window's controls would
// hold them after loading the same values: a choice below -1 is -1 (none),
// one past the group's last option is its last option; the date is the
// stored text as a 32-bit decimal integer (0 when it is none); a list entry
// is the list's own spelling of the stored text compared ignoring ASCII
// letter case, or empty when the list has no such entry.
RuleSet RulesFromSettings(const SettingValues& values);

// The stored folder (the folder field's path).
std::string FolderFromSettings(const SettingValues& values);
