// The review of a run before it happens: for every entry of the file list,
// in list order, what a run started now would do with the file (write it,
// skip it as already tagged, or fail to read it) and, for each of the eight
// fields the preview shows, the value the file holds and the value it would
// get. Front ends fill it a few rows at a time, so that a window stays
// responsive over a list of 100,000 files, and show, sort, filter and
// export it.
//
// The rows are planned as a run plans them: batch::PlanFile with one
// TrackCounter pass in list order. A change of the rules plans the rows
// again from the tags already read (DeriveNewValues and ShouldWrite, the
// rules code PlanFile uses), without reading the files again. A file that
// stands more than once in the list is planned, the second time, as the run
// will find it: with the values the first time wrote, when it was written.
//
// Memory: a row holds ids into one pool of distinct texts (artists, albums,
// years and rule texts repeat across a library), about 80 bytes a row plus
// the path and the distinct texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/batch_run.h"
#include "core/file_list.h"
#include "core/mp3_tag_engine.h"
#include "core/rules.h"
#include "platform/file_system.h"

namespace review {

// The eight fields, in the preview's order.
inline constexpr std::size_t kFieldCount = 8;
enum Field : std::uint8_t { Title, Artist, Album, Comment, Date, Track, Genre, Category };

// "Title", "Artist", "Album", "Comment", "Date", "Track", "Genre",
// "Category": the captions of the rule groups.
std::string_view FieldName(std::size_t field);

enum class Decision : std::uint8_t {
  Pending,        // not planned yet under the current rules
  Write,          // the run will write the file
  AlreadyTagged,  // skipped: the file already holds the values the rules give it
  NoTagChoice,    // skipped: the tag rule selects no option
  Unreadable,     // the file cannot be read (see Problem); the run will not write it
  Unwritable,     // the run would write it, but may not change it: the write will fail
};

// "will be written", "skipped: already tagged", "skipped: no tag option
// chosen", "cannot be read: " + batch::ReadProblemText(problem), "cannot be
// written: the file is read-only, or you are not allowed to change it";
// empty for Pending.
std::string DecisionText(Decision decision, batch::ReadProblem problem);

struct Counts {
  std::size_t files = 0;    // entries of the list
  std::size_t planned = 0;  // rows planned under the current rules
  std::size_t write = 0;
  std::size_t changing = 0;  // rows to be written of which at least one field changes
  std::size_t alreadyTagged = 0;
  std::size_t noTagChoice = 0;
  std::size_t unreadable = 0;
  std::size_t unwritable = 0;
  // Per field, the rows to be written on which it changes.
  std::array<std::size_t, kFieldCount> fieldChanges{};
};

// Distinct texts, each stored once and named by a 32-bit id; id 0 is the
// empty text. Views stay valid while the pool lives.
class TextPool {
 public:
  TextPool();
  std::uint32_t Intern(std::string_view text);
  std::string_view Text(std::uint32_t id) const { return texts_[id]; }
  std::size_t Size() const { return texts_.size(); }

 private:
  std::deque<std::string> texts_;  // a deque: growing moves no text
  std::unordered_map<std::string_view, std::uint32_t> ids_;
};

class Review {
 public:
  // Whether the run may replace the file at a path; asked once per file
  // read, so that a write bound to fail is foretold.
  using WriteCheck = std::function<bool(const std::string& path)>;

  // The rows of `files` (only FullPath is taken; the other fields are
  // derived from it as a list rebuild derives them), none planned yet.
  Review(const std::vector<TListe_File>& files, const RuleSet& rules, WriteCheck mayReplace = platform::MayReplaceFile);

  std::size_t Size() const { return rows_.size(); }
  // Plans up to `count` more rows, in list order, with `engine` (whose
  // state it replaces): a row whose tags are not read yet is read with
  // batch::PlanFile, a row read under other rules is derived again. Returns
  // the number of rows planned. When memory runs out it plans no more and
  // Failed() turns true.
  std::size_t Step(Mp3TagEngine& engine, std::size_t count);
  bool Done() const { return planned_ == rows_.size(); }
  bool Failed() const { return failed_; }
  // Rows [0, Planned()) are planned under the current rules.
  std::size_t Planned() const { return planned_; }
  // Rows [0, ReadCount()) have their tags read.
  std::size_t ReadCount() const { return read_; }

  const RuleSet& Rules() const { return rules_; }
  // Takes other rules: when they differ from the current ones, every row
  // is planned again (by Step) from the tags read. True when they differed.
  bool SetRules(const RuleSet& rules);
  // Forgets the tags read (the files may have changed): every row is read
  // again by Step.
  void Reread();

  const Counts& GetCounts() const { return counts_; }

  std::string_view Path(std::size_t row) const;
  // The length of the folder every path lies in (up to and including its
  // last delimiter), so that a table can show the paths below it; 0 when
  // they share none.
  std::size_t CommonFolderLength() const { return commonFolder_; }
  Decision DecisionOf(std::size_t row) const { return rows_[row].decision; }
  batch::ReadProblem Problem(std::size_t row) const { return static_cast<batch::ReadProblem>(rows_[row].problem); }
  std::string DecisionTextOf(std::size_t row) const { return DecisionText(DecisionOf(row), Problem(row)); }
  // The file's track number in the run (0 until its tags are read).
  int TrackNumber(std::size_t row) const { return rows_[row].track; }
  // The value the file holds (as the run will find it) and the value the
  // run would write; both empty while the row is pending.
  std::string_view Current(std::size_t row, std::size_t field) const;
  std::string_view New(std::size_t row, std::size_t field) const;
  // The value the file will hold after the run: New when it is written,
  // else Current.
  std::string_view After(std::size_t row, std::size_t field) const;
  // True when the run writes the file and the field's value changes.
  bool Changes(std::size_t row, std::size_t field) const { return (rows_[row].changed >> field) & 1u; }
  bool ChangesAny(std::size_t row) const { return rows_[row].changed != 0; }
  // The file's list entry, its derived fields filled.
  TListe_File Entry(std::size_t row) const;

  // Distinct texts held, for the benchmark's account of memory.
  std::size_t DistinctTexts() const { return pool_.Size(); }

 private:
  static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;
  struct Row {
    std::array<std::uint32_t, kFieldCount + 1> current{};  // the eight fields, then the owner
    std::array<std::uint32_t, kFieldCount> values{};
    std::int32_t track = 0;
    std::uint32_t previous = kNoRow;  // the row before it with the same path
    Decision decision = Decision::Pending;
    std::uint8_t problem = 0;  // a batch::ReadProblem
    std::uint8_t changed = 0;  // bit f: field f changes
    bool writable = true;      // the run may replace the file
  };

  void ReadRow(Mp3TagEngine& engine, std::size_t row);
  void DeriveRow(std::size_t row);
  // Stores the plan of `row` (its current values already in place) and
  // counts it.
  void Store(std::size_t row, const NewValues& values, batch::ReadProblem problem, bool write);
  void Restart(std::size_t fromReadRow);

  RuleSet rules_;
  WriteCheck mayReplace_;
  std::string paths_;                  // every FullPath, end to end
  std::vector<std::size_t> pathEnds_;  // where each row's path ends in paths_
  std::size_t commonFolder_ = 0;
  std::vector<Row> rows_;
  TextPool pool_;
  TrackCounter counter_;  // the pass over rows [0, read_)
  // The latest row of each path among rows [0, read_), while reading.
  std::unordered_map<std::string_view, std::uint32_t> seen_;
  std::size_t read_ = 0;
  std::size_t planned_ = 0;
  bool failed_ = false;
  Counts counts_;
};

// --- Showing the rows ---------------------------------------------------------

// The table's columns: the list position, the file, the decision, then the
// eight fields.
inline constexpr int kColumnPosition = 0;
inline constexpr int kColumnFile = 1;
inline constexpr int kColumnDecision = 2;
inline constexpr int kColumnFirstField = 3;  // field f is column kColumnFirstField + f
inline constexpr int kColumnCount = kColumnFirstField + static_cast<int>(kFieldCount);

// Which rows a table shows, and in which order.
struct Arrangement {
  int sortColumn = kColumnPosition;  // the list order
  bool descending = false;
  bool onlyChanges = false;  // only the rows to be written of which a field changes
  std::string search;        // only the rows whose path holds it, letter case ignored
};

// The rows `arrangement` shows, in its order. Pending rows come last in
// either direction; rows that sort equal keep their list order. A file
// sorts by its path, a decision by its kind, a field by the value the file
// will hold after the run (then by the value it holds now); texts compare
// with letter case ignored and runs of digits by their number ("Track 2"
// before "Track 10").
std::vector<std::uint32_t> Arrange(const Review& review, const Arrangement& arrangement);
// True when `arrangement` shows every row in list order (nothing to map).
bool IsListOrder(const Arrangement& arrangement);

// Text order for the table: letter case ignored (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters), digit runs compared by number,
// ties broken by the bytes. Negative, zero or positive.
int NaturalCompare(std::string_view a, std::string_view b);
// `text` with those letters in lower case; other bytes as they stand.
std::string Folded(std::string_view text);

// --- CSV export ------------------------------------------------------------------

// One CSV field: as it stands, or between double quotes, with every quote
// inside doubled, when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);
// The header row and then one row per entry of `rows`, in that order, each
// line ended by CR LF: "#" (the list position, 1-based), "File" (the path
// as text), "Decision", then per field its name (the value now) and "New "
// + its name in lower case (the value the run would write). UTF-8.
std::string CsvText(const Review& review, const std::vector<std::uint32_t>& rows);
// Writes CsvText to `path` (created or emptied). False when the file
// cannot be created or written.
bool WriteCsv(const Review& review, const std::vector<std::uint32_t>& rows, const std::string& path);

}  // namespace review
