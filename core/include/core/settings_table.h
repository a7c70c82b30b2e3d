// The 19 settings of the main window: key, section and default of each, in
// the order in which they are loaded and saved. Every key is the name of the
// control whose state it holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The contact text: initial text of the six custom-text edits and their
// default in the settings file.
inline constexpr std::string_view ContactText = "contact@quillon.invalid";

inline constexpr std::string_view kIntegerSection = "integer";
inline constexpr std::string_view kStringSection = "string";

// Where a row's default comes from. Two defaults are known only at run time.
enum class SettingDefault {
  kInteger,      // SettingRow::IntegerDefault, in the "integer" section
  kText,         // SettingRow::TextDefault, in the "string" section
  kContactText,  // ContactText
  kDataFolder,   // the data folder's path, given to LoadSettings
};

struct SettingRow {
  std::string_view Key;
  std::string_view Section;
  SettingDefault Default;
  std::int32_t IntegerDefault;  // for kInteger
  std::string_view TextDefault;  // for kText
};

inline constexpr std::size_t kSettingCount = 19;

inline constexpr std::array<SettingRow, kSettingCount> SettingsTable{{
    {"RGP_Nom_Titre", kIntegerSection, SettingDefault::kInteger, 1, {}},
    {"RGP_Nom_Artiste", kIntegerSection, SettingDefault::kInteger, 1, {}},
    {"RGP_Nom_Album", kIntegerSection, SettingDefault::kInteger, 1, {}},
    {"RGP_Nom_Comment", kIntegerSection, SettingDefault::kInteger, 0, {}},
    {"RGP_Nom_Date", kIntegerSection, SettingDefault::kInteger, 0, {}},
    {"EDT_Nom_Titre_Text", kStringSection, SettingDefault::kContactText, 0, {}},
    {"EDT_Nom_Artist_Text", kStringSection, SettingDefault::kContactText, 0, {}},
    {"EDT_Nom_Album_Text", kStringSection, SettingDefault::kContactText, 0, {}},
    {"EDT_Nom_Comment_Text", kStringSection, SettingDefault::kContactText, 0, {}},
    {"EDT_Nom_Date", kStringSection, SettingDefault::kText, 0, "2009"},
    {"RGP_Nom_Track", kIntegerSection, SettingDefault::kInteger, 0, {}},
    {"RGP_Nom_Genre", kIntegerSection, SettingDefault::kInteger, 0, {}},
    {"EDT_Nom_Genre_Text", kStringSection, SettingDefault::kContactText, 0, {}},
    {"CBX_Nom_Genre_List", kStringSection, SettingDefault::kText, 0, "Rock"},
    {"RGP_Nom_Category", kIntegerSection, SettingDefault::kInteger, 0, {}},
    {"EDT_Nom_Category_Text", kStringSection, SettingDefault::kContactText, 0, {}},
    {"CBX_Nom_Category_List", kStringSection, SettingDefault::kText, 0, "BEDS"},
    {"RGP_Tag", kIntegerSection, SettingDefault::kInteger, 0, {}},
    {"DED_Folder", kStringSection, SettingDefault::kDataFolder, 0, {}},
}};

// True for the rows kept in the "integer" section.
constexpr bool IsIntegerSetting(const SettingRow& row) { return row.Default == SettingDefault::kInteger; }

// True for the row that holds a path (the folder field): its value is the
// file system's bytes, read with SettingPath; every other text row is
// Unicode text, read with SettingText.
constexpr bool IsPathSetting(const SettingRow& row) { return row.Default == SettingDefault::kDataFolder; }

// The index of the row whose key equals `key` exactly, or -1.
int FindSettingRow(std::string_view key);

// The default text of a "string" row; DataFolder stands in for kDataFolder.
// Empty for an "integer" row.
std::string DefaultSettingText(const SettingRow& row, const std::string& DataFolder);

// One loaded or saved value: Integer for an "integer" row, Text for a
// "string" row (the other member is unused).
struct SettingValue {
  std::int32_t Integer = 0;
  std::string Text;
  friend bool operator==(const SettingValue&, const SettingValue&) = default;
};
using SettingValues = std::array<SettingValue, kSettingCount>;

// The 19 settings stored in `FileName`, read in one pass. Keys are found
// ignoring letter case; integers are read as ParseSettingInteger reads them,
// texts as SettingText and the folder as SettingPath. Each missing key is
// first added with its default at the end of its section (a missing section
// at the end of the file), in table order, and the file is saved once for
// all of them. A missing key whose default could not be stored, and every
// key of a file that cannot be read, loads as 0 or as the empty text.
SettingValues LoadSettings(const std::string& FileName, const std::string& DataFolder);

// The values LoadSettings would give, without writing anything: a missing
// key gives its default, a missing or unreadable file gives every default.
// For a reader that must leave the file alone (the headless run, a dry run).
SettingValues PeekSettings(const std::string& FileName, const std::string& DataFolder);

// Stores the 19 values in `FileName` in one atomic replacement of the file
// (see platform::IniFile::Save): integers as decimal digits, texts as they
// stand. Every other line of the file stays as it was. A value that cannot
// stand on one line is left out and the others are still stored. True when
// the file holds all 19 values; false when a value was left out or the file
// could not be read or replaced (it then holds its old text).
bool SaveSettings(const std::string& FileName, const SettingValues& values);
