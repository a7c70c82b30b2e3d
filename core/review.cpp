/*
 * Builds a preview of a batch tag run over a list of files and exports it. Review keeps every path
 * packed in one string and plans rows in list order through Step: a row is read through the engine
 * once, and later replans rebuild it from stored data. Every tag text lives once in a TextPool,
 * and rows hold only ids, so equal texts compare by id. Counts grow as rows are stored. SetRules
 * replans from what was read, and Reread drops everything. Arrange filters and sorts row indices
 * for display with a case-folding natural order, and CsvText and WriteCsv export the chosen rows.
 */
#include "core/review.h"

#include <algorithm>
#include <new>
#include <optional>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/utf8.h"

namespace review {

namespace {

// Indexed by field number, in the same order as the pointers FieldsOf returns, so field f names
// column f everywhere below.
constexpr std::string_view kFieldNames[kFieldCount] = {"Title", "Artist", "Album", "Comment",
                                                       "Date",  "Track",  "Genre", "Category"};

// The tag rule's option that skips the files already tagged.
constexpr int kSkipTagged = 1;

// The extra last slot is the owner tag, so a row's current ids hold one entry more than its new
// values; the owner is never compared or exported as a field.
std::array<const std::string*, kFieldCount + 1> FieldsOf(const CurrentTags& c) {
  return {&c.TagTitle, &c.TagArtist, &c.TagAlbum,    &c.TagComment, &c.TagYear,
          &c.TagTrack, &c.TagGenre,  &c.TagCategory, &c.TagOwner};
}

std::array<const std::string*, kFieldCount> FieldsOf(const NewValues& v) {
  return {&v.NewTitle, &v.NewArtist, &v.NewAlbum, &v.NewComment, &v.NewYear, &v.NewTrack, &v.NewGenre, &v.NewCategory};
}

// Compares each rule member one by one; SetRules uses it to skip a replan when none of these
// members differs.
bool SameRules(const RuleSet& a, const RuleSet& b) {
  return a.RGP_Nom_Titre == b.RGP_Nom_Titre && a.EDT_Nom_Titre_Text == b.EDT_Nom_Titre_Text &&
         a.RGP_Nom_Artiste == b.RGP_Nom_Artiste && a.EDT_Nom_Artist_Text == b.EDT_Nom_Artist_Text &&
         a.RGP_Nom_Album == b.RGP_Nom_Album && a.EDT_Nom_Album_Text == b.EDT_Nom_Album_Text &&
         a.RGP_Nom_Comment == b.RGP_Nom_Comment && a.EDT_Nom_Comment_Text == b.EDT_Nom_Comment_Text &&
         a.RGP_Nom_Date == b.RGP_Nom_Date && a.EDT_Nom_Date == b.EDT_Nom_Date && a.RGP_Nom_Track == b.RGP_Nom_Track &&
         a.RGP_Nom_Genre == b.RGP_Nom_Genre && a.EDT_Nom_Genre_Text == b.EDT_Nom_Genre_Text &&
         a.CBX_Nom_Genre_List == b.CBX_Nom_Genre_List && a.RGP_Nom_Category == b.RGP_Nom_Category &&
         a.EDT_Nom_Category_Text == b.EDT_Nom_Category_Text && a.CBX_Nom_Category_List == b.CBX_Nom_Category_List &&
         a.RGP_Tag == b.RGP_Tag;
}

}  // namespace

// An index past the last field gives an empty name instead of reading past the table.
std::string_view FieldName(std::size_t field) { return field < kFieldCount ? kFieldNames[field] : ""; }

// Pending rows have no text; only Unreadable adds detail, the read problem's own text.
std::string DecisionText(Decision decision, batch::ReadProblem problem) {
  switch (decision) {
    case Decision::Pending:
      return {};
    case Decision::Write:
      return "will be written";
    case Decision::AlreadyTagged:
      return "skipped: already tagged";
    case Decision::NoTagChoice:
      return "skipped: no tag option chosen";
    case Decision::Unreadable: {
      std::string text = "cannot be read: ";
      text += batch::ReadProblemText(problem);
      return text;
    }
    case Decision::Unwritable:
      return "cannot be written: the file is read-only, or you are not allowed to change it";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// --- TextPool -------------------------------------------------------------------

TextPool::TextPool() { Intern({}); }

// Ids are positions in texts_, and the map keys view the stored copies. The constructor interns
// the empty text first, so id 0 is always the empty text and the first other text gets id 1;
// interning the same text again returns the same id.
std::uint32_t TextPool::Intern(std::string_view text) {
  if (const auto found = ids_.find(text); found != ids_.end()) return found->second;
  const auto id = static_cast<std::uint32_t>(texts_.size());
  const std::string& stored = texts_.emplace_back(text);
  ids_.emplace(std::string_view(stored), id);
  return id;
}

// --- Review ---------------------------------------------------------------------

Review::Review(const std::vector<TListe_File>& files, const RuleSet& rules, WriteCheck mayReplace)
    : rules_(rules), mayReplace_(std::move(mayReplace)) {
  // Summing the lengths first lets the packed path string be allocated once.
  std::size_t total = 0;
  for (const TListe_File& f : files) total += f.FullPath.size();
  paths_.reserve(total);
  pathEnds_.reserve(files.size());
  for (const TListe_File& f : files) {
    paths_ += f.FullPath;
    pathEnds_.push_back(paths_.size());
  }
  rows_.resize(files.size());
  counts_.files = rows_.size();
  if (!rows_.empty()) {
    // Narrows a byte prefix shared by all paths and stops early once it is empty. For "C:\a\x.mp3"
    // and "C:\a\y.mp3" the prefix is "C:\a\", and the cut after the last delimiter gives
    // commonFolder_ 5; a prefix with no delimiter gives 0.
    std::string_view common = Path(0);
    for (std::size_t i = 1; i < rows_.size() && !common.empty(); ++i) {
      const std::string_view p = Path(i);
      const std::size_t n = std::min(common.size(), p.size());
      common =
          common.substr(0, static_cast<std::size_t>(std::mismatch(common.begin(), common.begin() + n, p.begin()).first -
                                                    common.begin()));
    }
    const std::size_t delimiter = platform::LastDelimiter(common);
    commonFolder_ = delimiter == std::string_view::npos ? 0 : delimiter + 1;
  }
}

// Row i spans from the previous row's end to its own end: with ends {5, 9}, row 1 is bytes 5 to 9.
std::string_view Review::Path(std::size_t row) const {
  const std::size_t begin = row == 0 ? 0 : pathEnds_[row - 1];
  return std::string_view(paths_).substr(begin, pathEnds_[row] - begin);
}

// Only the path is stored, so the entry's other fields are rebuilt from it on each call.
TListe_File Review::Entry(std::size_t row) const {
  TListe_File entry;
  entry.FullPath = std::string(Path(row));
  DeriveEntryFields(entry);
  return entry;
}

// Pending rows show nothing, because their ids may point into a pool that Reread has replaced.
std::string_view Review::Current(std::size_t row, std::size_t field) const {
  const Row& r = rows_[row];
  return r.decision == Decision::Pending ? std::string_view() : pool_.Text(r.current[field]);
}

std::string_view Review::New(std::size_t row, std::size_t field) const {
  const Row& r = rows_[row];
  return r.decision == Decision::Pending ? std::string_view() : pool_.Text(r.values[field]);
}

// What the field holds after the run: the new value for a row that will be written, else the
// current one.
std::string_view Review::After(std::size_t row, std::size_t field) const {
  return DecisionOf(row) == Decision::Write ? New(row, field) : Current(row, field);
}

// Plans up to count rows in list order and returns how many it planned, which is fewer at the end
// of the list or after memory ran out. Rows below read_ were read before and are only re-derived;
// others go through the engine. Once failed_ is set it returns 0 until Reread.
std::size_t Review::Step(Mp3TagEngine& engine, std::size_t count) {
  std::size_t done = 0;
  if (failed_) return done;
  try {
    while (done < count && planned_ < rows_.size()) {
      if (planned_ < read_) {
        DeriveRow(planned_);
      } else {
        ReadRow(engine, planned_);
        ++read_;
      }
      ++planned_;
      ++done;
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out: the rows planned so far stand, no more are planned.
    failed_ = true;
  }
  return done;
}

void Review::ReadRow(Mp3TagEngine& engine, std::size_t i) {
  const TListe_File entry = Entry(i);
  // The track counter advances once per read, in list order; replans keep the stored track, so
  // numbering is not recounted when the rules change.
  rows_[i].track = counter_.Next(entry);
  // The run finds a file that stands twice in the list as its earlier entry
  // left it; each row learns the latest row before it with its path.
  const auto [at, fresh] = seen_.try_emplace(Path(i), static_cast<std::uint32_t>(i));
  // If rows 0 and 3 share a path, row 3 gets previous 0 and the map then points at row 3 for any
  // later copy.
  rows_[i].previous = fresh ? kNoRow : at->second;
  at->second = static_cast<std::uint32_t>(i);
  // After the last row no later duplicate can come, so the map's memory is released.
  if (i + 1 == rows_.size()) seen_ = {};
  if (rows_[i].previous != kNoRow) {
    // What the run reads here is what it left at the earlier entry.
    DeriveRow(i);
    return;
  }
  const batch::FilePlan plan = batch::PlanFile(engine, rules_, entry, rows_[i].track);
  // A row counts as writable when the read failed (it will be Unreadable anyway), when no check
  // was given, or when the check allows replacing the file.
  rows_[i].writable = plan.problem != batch::ReadProblem::None || !mayReplace_ || mayReplace_(entry.FullPath);
  std::array<std::uint32_t, kFieldCount + 1> current{};
  const auto fields = FieldsOf(plan.current);
  // Index kFieldCount receives the owner tag, the ninth pointer FieldsOf gives.
  for (std::size_t f = 0; f < current.size(); ++f) current[f] = pool_.Intern(*fields[f]);
  rows_[i].current = current;
  Store(i, plan.values, plan.problem, plan.write);
}

// Replans a row without the engine. A duplicate row takes its earlier row's outcome, which is
// already stored because rows are planned in list order.
void Review::DeriveRow(std::size_t i) {
  Row& row = rows_[i];
  batch::ReadProblem problem;
  if (row.previous != kNoRow) {
    const Row& before = rows_[row.previous];
    row.writable = before.writable;
    if (before.decision == Decision::Write) {
      // Read back, the file holds the values that were written, and the mark.
      for (std::size_t f = 0; f < kFieldCount; ++f) row.current[f] = before.values[f];
      row.current[kFieldCount] = pool_.Intern(kOwnerMark);
      // A planned write means that file was read without a problem.
      problem = batch::ReadProblem::None;
    } else {
      row.current = before.current;
      problem = static_cast<batch::ReadProblem>(before.problem);
    }
  } else {
    problem = static_cast<batch::ReadProblem>(row.problem);
  }
  const auto text = [&](std::size_t f) { return std::string(pool_.Text(row.current[f])); };
  // Rebuilt in FieldsOf order, the owner last, so the ids map back to the right members.
  const CurrentTags current{text(0), text(1), text(2), text(3), text(4), text(5), text(6), text(7), text(8)};
  // As batch::PlanFile plans a file it has read.
  const NewValues values = DeriveNewValues(rules_, Entry(i), row.track, current);
  // A read problem always rules out writing, whatever the rules ask for.
  const bool write = problem == batch::ReadProblem::None && ShouldWrite(rules_, current, values);
  Store(i, values, problem, write);
}

// Interns the new values, picks the decision and adds the row to the counts; both ReadRow and
// DeriveRow end here.
void Review::Store(std::size_t i, const NewValues& values, batch::ReadProblem problem, bool write) {
  Row& row = rows_[i];
  const auto fields = FieldsOf(values);
  for (std::size_t f = 0; f < kFieldCount; ++f) row.values[f] = pool_.Intern(*fields[f]);
  row.problem = static_cast<std::uint8_t>(problem);
  // The checks run in order: a planned write that is blocked becomes Unwritable, then Write, then
  // Unreadable for a failed read; anything left was skipped by the rules.
  if (write && !row.writable) {
    // The run tries, and the write fails: the file stays as it is.
    write = false;
    row.decision = Decision::Unwritable;
  } else if (write) {
    row.decision = Decision::Write;
  } else if (problem != batch::ReadProblem::None) {
    row.decision = Decision::Unreadable;
  } else {
    // The skip-tagged option is the only one that names the skip as already tagged; every other
    // option leaves NoTagChoice.
    row.decision = rules_.RGP_Tag == kSkipTagged ? Decision::AlreadyTagged : Decision::NoTagChoice;
  }
  row.changed = 0;
  // Bit f is set when field f will change: a write that changes only title and track gives bits 0
  // and 5, a mask of 33. Rows that are not written keep 0.
  if (write) {
    // One id per distinct text: equal ids are equal texts.
    for (std::size_t f = 0; f < kFieldCount; ++f)
      if (row.current[f] != row.values[f]) row.changed = static_cast<std::uint8_t>(row.changed | (1u << f));
  }
  // Counts only grow here; Restart is what sets them back to zero before a replan.
  ++counts_.planned;
  switch (row.decision) {
    case Decision::Write:
      ++counts_.write;
      if (row.changed) ++counts_.changing;
      // Adds the row's change bit to each field's count, so fieldChanges[f] is the number of
      // written rows whose field f changes.
      for (std::size_t f = 0; f < kFieldCount; ++f) counts_.fieldChanges[f] += (row.changed >> f) & 1u;
      break;
    case Decision::AlreadyTagged:
      ++counts_.alreadyTagged;
      break;
    case Decision::NoTagChoice:
      ++counts_.noTagChoice;
      break;
    case Decision::Unreadable:
      ++counts_.unreadable;
      break;
    case Decision::Unwritable:
      ++counts_.unwritable;
      break;
    case Decision::Pending:
      break;
  }
}

// Returns false and keeps every row when the rules are equal. Otherwise Restart keeps read_, so
// rows already read are re-derived without the engine and only later rows are read.
bool Review::SetRules(const RuleSet& rules) {
  if (SameRules(rules, rules_)) return false;
  rules_ = rules;
  Restart(read_);
  return true;
}

// Unlike SetRules, this drops what was read: the track counter, the duplicate map and the pool
// start over, and read_ is 0, so every row is read through the engine again.
void Review::Reread() {
  counter_ = TrackCounter();
  seen_ = {};
  // Every id goes with the texts: no row is shown until it is planned anew.
  pool_ = TextPool();
  failed_ = false;
  Restart(0);
}

// Every row goes back to Pending, so views show nothing and sorts put the rows last until Step
// plans them again.
void Review::Restart(std::size_t fromReadRow) {
  read_ = fromReadRow;
  planned_ = 0;
  for (Row& row : rows_) {
    row.decision = Decision::Pending;
    row.changed = 0;
  }
  counts_ = Counts();
  counts_.files = rows_.size();
}

// --- Arranging ------------------------------------------------------------------

namespace {

// Simple lower case of the letters people's names and titles use most.
char32_t Lower(char32_t c) {
  // ASCII and Latin-1 capitals move up by 32, skipping 0xD7. In 0x100–0x137 and 0x14A–0x177
  // capitals are even and lower case is the next code, so c | 1 maps 0x100 to 0x101. In
  // 0x139–0x148 and 0x179–0x17E capitals are odd, so 0x141 becomes 0x142. Greek capitals (without
  // the gap at 0x3A2) and Cyrillic 0x410–0x42F add 32, and 0x400–0x40F add 80.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1u;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next character of `s` from `i`, lower case; a byte that starts no
// well-formed sequence sorts after every character.
char32_t NextFolded(std::string_view s, std::size_t& i) {
  // ASCII is folded inline. A failed decode maps to 0x110000 plus the lead byte, above every code
  // point, so bad bytes sort after all text and among themselves by byte.
  const auto byte = static_cast<unsigned char>(s[i]);
  if (byte < 0x80) {
    ++i;
    return (byte >= 'A' && byte <= 'Z') ? byte + 32u : byte;
  }
  const std::size_t at = i;
  const std::optional<char32_t> c = utf8text::Next(s, i);
  return c ? Lower(*c) : 0x110000 + static_cast<unsigned char>(s[at]);
}

// Folds the same way NextFolded compares; a byte that starts no valid sequence is copied
// unchanged. The output string is reused so that a search over many paths does not allocate per
// row.
void FoldInto(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += static_cast<char>((byte >= 'A' && byte <= 'Z') ? byte + 32 : byte);
      ++i;
      continue;
    }
    const std::size_t at = i;
    const std::optional<char32_t> c = utf8text::Next(text, i);
    if (c) {
      utf8text::Append(out, Lower(*c));
    } else {
      out += text[at];
    }
  }
}

int Sign(int c) { return (c > 0) - (c < 0); }

// Sort order for the decision column: writes first, then the skips, then failures, then Pending.
int DecisionRank(Decision d) {
  switch (d) {
    case Decision::Write:
      return 0;
    case Decision::AlreadyTagged:
      return 1;
    case Decision::NoTagChoice:
      return 2;
    case Decision::Unwritable:
      return 3;
    case Decision::Unreadable:
      return 4;
    case Decision::Pending:
      return 5;
  }
  return 5;
}

// A pool gives each id one stored copy, so two views with the same data and size are the same id;
// different ids fall through to the full comparison.
int CompareTexts(std::string_view a, std::string_view b) {
  // Interned texts: the same view is the same text.
  if (a.data() == b.data() && a.size() == b.size()) return 0;
  return NaturalCompare(a, b);
}

// Returns -1, 0 or 1. A field column orders by the value after the run, then by the current value.
int CompareRows(const Review& review, int column, std::uint32_t a, std::uint32_t b) {
  switch (column) {
    case kColumnPosition:
      return (a > b) - (a < b);
    case kColumnFile:
      return NaturalCompare(review.Path(a), review.Path(b));
    case kColumnDecision: {
      const int c = DecisionRank(review.DecisionOf(a)) - DecisionRank(review.DecisionOf(b));
      if (c != 0) return Sign(c);
      return Sign(static_cast<int>(review.Problem(a)) - static_cast<int>(review.Problem(b)));
    }
    default: {
      // A column past the fields compares equal, which leaves those rows in the stable sort's
      // input order.
      const auto field = static_cast<std::size_t>(column - kColumnFirstField);
      if (field >= kFieldCount) return 0;
      const int c = CompareTexts(review.After(a, field), review.After(b, field));
      return c != 0 ? c : CompareTexts(review.Current(a, field), review.Current(b, field));
    }
  }
}

}  // namespace

std::string Folded(std::string_view text) {
  std::string out;
  FoldInto(text, out);
  return out;
}

// Compares runs of digits by value and everything else folded to lower case. For "track9" and
// "track10" the bytes first differ at 5, the digit run starts at 5, and 9 has fewer digits than
// 10, so the result is -1.
int NaturalCompare(std::string_view a, std::string_view b) {
  // What the two share from the start decides nothing: the comparison
  // starts where they differ, backed up to the start of the character and
  // of the run of digits it lies in. Paths share long folders.
  const std::size_t shortest = std::min(a.size(), b.size());
  std::size_t d = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + shortest, b.begin()).first - a.begin());
  // Equal lengths with no difference found means the texts are identical.
  if (d == a.size() && d == b.size()) return 0;
  const auto continuation = [](std::string_view s, std::size_t k) {
    return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
  };
  while (d > 0 && (continuation(a, d) || continuation(b, d))) --d;
  while (d > 0 && IsDigit(a[d - 1])) --d;
  a.remove_prefix(d);
  b.remove_prefix(d);
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // With leading zeros skipped, the run with more digits is the larger number; "a01" and "a1"
      // compare as equal here.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      const int c = a.substr(i, ei - i).compare(b.substr(j, ej - j));
      if (c != 0) return Sign(c);
      i = ei, j = ej;
      continue;
    }
    const char32_t ca = NextFolded(a, i);
    const char32_t cb = NextFolded(b, j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // Once all compared parts are equal, the longer remainder sorts later.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Texts that fold equal, such as "a01" and "a1", are still ordered by their bytes, so only
  // identical texts give 0.
  return Sign(a.compare(b));
}

// True when the arrangement keeps every row in ascending list order, exactly as stored.
bool IsListOrder(const Arrangement& a) {
  return a.sortColumn == kColumnPosition && !a.descending && !a.onlyChanges && a.search.empty();
}

// Filters by changes and by a search through the paths, then orders the kept indices. Pending rows
// end up after the planned ones in either direction.
std::vector<std::uint32_t> Arrange(const Review& review, const Arrangement& a) {
  std::vector<std::uint32_t> rows;
  rows.reserve(review.Size());
  const std::string needle = Folded(a.search);
  // No letter outside ASCII folds into ASCII: an ASCII needle is looked for
  // in the path's own bytes, ASCII letter case ignored.
  const bool asciiNeedle = std::all_of(needle.begin(), needle.end(), [](char c) { return (c & 0x80) == 0; });
  // Only the path byte is lowered, because the needle is already folded.
  const auto asciiEqual = [](char x, char y) {
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    return x == y;
  };
  std::string folded;
  for (std::size_t i = 0; i < review.Size(); ++i) {
    // Pending and unwritten rows have a change mask of 0, so they drop out here.
    if (a.onlyChanges && !review.ChangesAny(i)) continue;
    if (!needle.empty()) {
      const std::string_view path = review.Path(i);
      if (asciiNeedle) {
        if (std::search(path.begin(), path.end(), needle.begin(), needle.end(), asciiEqual) == path.end()) continue;
      } else {
        FoldInto(path, folded);
        if (folded.find(needle) == std::string::npos) continue;
      }
    }
    rows.push_back(static_cast<std::uint32_t>(i));
  }
  // Indices were pushed in ascending order, so only reversing is needed.
  if (a.sortColumn == kColumnPosition) {
    if (a.descending) std::reverse(rows.begin(), rows.end());
    return rows;
  }
  // Pending rows go last; the others are sorted by keys taken once per row.
  const auto planned = std::stable_partition(
      rows.begin(), rows.end(), [&](std::uint32_t r) { return review.DecisionOf(r) != Decision::Pending; });
  // Views are taken once per row, so the sort does not compute After and Current again on every
  // comparison.
  struct Keyed {
    std::string_view first, second;
    std::uint32_t row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<std::size_t>(planned - rows.begin()));
  const bool byField = a.sortColumn >= kColumnFirstField && a.sortColumn < kColumnCount;
  const auto field = static_cast<std::size_t>(a.sortColumn - kColumnFirstField);
  for (auto it = rows.begin(); it != planned; ++it) {
    if (byField) {
      keyed.push_back({review.After(*it, field), review.Current(*it, field), *it});
    } else if (a.sortColumn == kColumnFile) {
      keyed.push_back({review.Path(*it), {}, *it});
    } else {
      // Other columns have no text key and are compared through CompareRows on each comparison.
      keyed.push_back({{}, {}, *it});
    }
  }
  const auto compare = [&](const Keyed& x, const Keyed& y) {
    if (byField || a.sortColumn == kColumnFile) {
      const int c = CompareTexts(x.first, y.first);
      return c != 0 ? c : CompareTexts(x.second, y.second);
    }
    return CompareRows(review, a.sortColumn, x.row, y.row);
  };
  // Ties never give true in either direction, so equal keys keep their list order even when
  // descending.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
    const int c = compare(x, y);
    return a.descending ? c > 0 : c < 0;
  });
  // Only the planned front part is overwritten; the pending rows after it stay in list order.
  for (std::size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].row;
  return rows;
}

// --- CSV ------------------------------------------------------------------------

std::string CsvField(std::string_view text) {
  // Text without comma, quote or line break is written as it is. Otherwise it is quoted and each
  // quote doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

namespace {

// Each field takes two columns, its current value and then its new value, headed for example
// "Title,New title".
void AppendHeader(std::string& out) {
  out += "#,File,Decision";
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    out += ',';
    out += FieldName(f);
    out += ",New ";
    out += Folded(FieldName(f));
  }
  out += "\r\n";
}

void AppendRow(const Review& review, std::uint32_t row, std::string& out) {
  // Exported numbers count from 1 and follow the row's place in the list, not its place in the
  // arrangement.
  out += std::to_string(static_cast<std::size_t>(row) + 1);
  out += ',';
  // The path is passed through the same conversion used for tag text.
  out += CsvField(platform::FileNameToTagText(review.Path(row)));
  out += ',';
  out += CsvField(review.DecisionTextOf(row));
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    out += ',';
    out += CsvField(review.Current(row, f));
    out += ',';
    // The new column is the value after the run, so it repeats the current value for rows that are
    // not written.
    out += CsvField(review.After(row, f));
  }
  out += "\r\n";
}

}  // namespace

// Builds the whole export in memory; WriteCsv writes the same text in pieces.
std::string CsvText(const Review& review, const std::vector<std::uint32_t>& rows) {
  std::string out;
  AppendHeader(out);
  for (std::uint32_t row : rows) AppendRow(review, row, out);
  return out;
}

// Returns false if the file cannot be created, an append or the close fails, or memory runs out; a
// failure after creation leaves a partial file.
bool WriteCsv(const Review& review, const std::vector<std::uint32_t>& rows, const std::string& path) {
  try {
    std::optional<platform::File> file = platform::File::CreateTruncate(path);
    if (!file) return false;
    // Written in pieces: the text of a big list need not be held whole.
    constexpr std::size_t kPiece = 1u << 20;
    std::string piece;
    AppendHeader(piece);
    for (std::uint32_t row : rows) {
      AppendRow(review, row, piece);
      if (piece.size() >= kPiece) {
        if (!file->Append(piece.data(), piece.size())) return false;
        piece.clear();
      }
    }
    if (!piece.empty() && !file->Append(piece.data(), piece.size())) return false;
    return file->Close();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace review
