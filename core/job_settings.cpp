/*
 * Turns the stored setting values into the rules and the folder of a batch run. Each value is
 * found by its key's row through FindSettingRow, and a key without a row gives choice 0, empty
 * text or integer 0. Radio choices are clamped to what their group offers, the date text is parsed
 * strictly, and list entries are matched against the fixed genre and category lists so that only
 * their own spelling comes through. DataFolderPath builds the data folder path separately, from
 * the platform's local data folder.
 */
#include "core/job_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "platform/folders.h"

namespace {

// The options of each radio group: what the window offers.
constexpr int kThreeOptions = 3;
constexpr int kTwoOptions = 2;

// The stored integer is clamped to -1..options-1: with three options, 7 becomes 2 and -5 becomes
// -1.
int Choice(const SettingValues& values, std::string_view key, int options) {
  const int row = FindSettingRow(key);
  const std::int32_t stored = row < 0 ? 0 : values[static_cast<std::size_t>(row)].Integer;
  return std::clamp<std::int32_t>(stored, -1, options - 1);
}

// The static empty string lets a missing key still return a reference that outlives the call. Any
// other result points into `values` and is valid only while `values` lives.
const std::string& Text(const SettingValues& values, std::string_view key) {
  static const std::string none;
  const int row = FindSettingRow(key);
  return row < 0 ? none : values[static_cast<std::size_t>(row)].Text;
}

// Base-10 std::from_chars that has to consume the whole text: "2024" gives 2024, while " 2024",
// "+2024", "2024a" and a number beyond 32-bit range all give 0. A leading "-" is accepted, so "-3"
// gives -3.
std::int32_t Integer(const std::string& text) {
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last) return 0;
  return value;
}

// The four-iterator std::equal also fails when the lengths differ. Only A-Z are folded, so bytes
// outside ASCII must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Returns the list's own spelling of the match, so "rock" gives "Rock". With no match it returns
// empty text.
std::string Entry(const std::vector<std::string>& choices, const std::string& stored) {
  for (const std::string& choice : choices) {
    if (EqualsIgnoringAsciiCase(choice, stored)) return choice;
  }
  return {};
}

}  // namespace

// The result always ends in '/', so callers can append a file name directly.
std::string DataFolderPath() {
  std::string folder = platform::LocalDataFolder();
  folder += '/';
  folder += kDataFolderName;
  folder += '/';
  return folder;
}

// Built once on first use and sorted by name, not by genre number. Entry scans the whole list, so
// its order does not affect matching.
const std::vector<std::string>& GenreChoices() {
  static const std::vector<std::string> names = {
    "A capella", "Acid", "Acid Jazz", "Acid Punk", "Acoustic", "Alternative", "AlternRock", "Ambient",
    "Avantgarde", "Ballad", "Bass", "Bebob", "Big Band", "Bluegrass", "Blues", "Booty Bass", "Cabaret",
    "Celtic", "Chamber Music", "Chanson", "Chorus", "Christian Rap", "Classic Rock", "Classical", "Club",
    "Comedy", "Country", "Cult", "Dance", "Dance Hall", "Darkwave", "Death Metal", "Disco", "Dream",
    "Drum Solo", "Duet", "Easy Listening", "Electronic", "Ethnic", "Eurodance", "Euro-House", "Euro-Techno",
    "Fast Fusion", "Folk", "Folklore", "Folk-Rock", "Freestyle", "Funk", "Fusion", "Game", "Gangsta",
    "Gospel", "Gothic", "Gothic Rock", "Grunge", "Hard Rock", "Hip-Hop", "House", "Humour", "Industrial",
    "Instrumental", "Instrumental Pop", "Instrumental Rock", "Jazz", "Jazz+Funk", "Jungle", "Latin", "Lo-Fi",
    "Meditative", "Metal", "Musical", "National Folk", "Native American", "New Age", "New Wave", "Noise",
    "Oldies", "Opera", "Other", "Polka", "Pop", "Pop/Funk", "Pop-Folk", "Porn Groove", "Power Ballad",
    "Pranks", "Primus", "Progressive Rock", "Psychadelic", "Psychedelic Rock", "Punk", "Punk Rock", "R&B",
    "Rap", "Rave", "Reggae", "Retro", "Revival", "Rhythmic Soul", "Rock", "Rock & Roll", "Samba", "Satire",
    "Showtunes", "Ska", "Slow Jam", "Slow Rock", "Sonata", "Soul", "Sound Clip", "Soundtrack",
    "Southern Rock", "Space", "Speech", "Swing", "Symphonic Rock", "Symphony", "Tango", "Techno",
    "Techno-Industrial", "Top 40", "Trailer", "Trance", "Tribal", "Trip-Hop", "Vocal"};
  return names;
}

const std::vector<std::string>& CategoryChoices() {
  static const std::vector<std::string> names = {
    "All", "Announcer stack", "Beds", "Commercials", "Contents", "Daily play lists", "Emergency broadcast",
    "Fillers", "Intros", "Jingles", "Liners", "Logos", "Magic Call", "Music", "Network Delay", "News",
    "Promos", "Public service announcements", "Segues", "Shows", "Sound bits", "Sound effects", "Sports",
    "Spots", "Stagers", "Station ID", "Sweeps", "Temporary", "Test tones"};
  return names;
}


// Each key must match its stored name exactly, or its rule silently takes the default. The date's
// text goes through Integer, and both list entries go through Entry.
RuleSet RulesFromSettings(const SettingValues& values) {
  RuleSet r;
  r.RGP_Nom_Titre = Choice(values, "RGP_Nom_Titre", kThreeOptions);
  r.EDT_Nom_Titre_Text = Text(values, "EDT_Nom_Titre_Text");
  r.RGP_Nom_Artiste = Choice(values, "RGP_Nom_Artiste", kThreeOptions);
  r.EDT_Nom_Artist_Text = Text(values, "EDT_Nom_Artist_Text");
  r.RGP_Nom_Album = Choice(values, "RGP_Nom_Album", kThreeOptions);
  r.EDT_Nom_Album_Text = Text(values, "EDT_Nom_Album_Text");
  r.RGP_Nom_Comment = Choice(values, "RGP_Nom_Comment", kTwoOptions);
  r.EDT_Nom_Comment_Text = Text(values, "EDT_Nom_Comment_Text");
  r.RGP_Nom_Date = Choice(values, "RGP_Nom_Date", kTwoOptions);
  r.EDT_Nom_Date = Integer(Text(values, "EDT_Nom_Date"));
  r.RGP_Nom_Track = Choice(values, "RGP_Nom_Track", kTwoOptions);
  r.RGP_Nom_Genre = Choice(values, "RGP_Nom_Genre", kThreeOptions);
  r.EDT_Nom_Genre_Text = Text(values, "EDT_Nom_Genre_Text");
  r.CBX_Nom_Genre_List = Entry(GenreChoices(), Text(values, "CBX_Nom_Genre_List"));
  r.RGP_Nom_Category = Choice(values, "RGP_Nom_Category", kThreeOptions);
  r.EDT_Nom_Category_Text = Text(values, "EDT_Nom_Category_Text");
  r.CBX_Nom_Category_List = Entry(CategoryChoices(), Text(values, "CBX_Nom_Category_List"));
  r.RGP_Tag = Choice(values, "RGP_Tag", kTwoOptions);
  return r;
}

// Empty when the settings hold no DED_Folder row.
std::string FolderFromSettings(const SettingValues& values) { return Text(values, "DED_Folder"); }
