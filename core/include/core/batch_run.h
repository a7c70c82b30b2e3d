// The batch job without a window: the per-file decision, the run over the
// file list and the undo walk of the last run's journal. The main window and
// the headless command line are two front ends of this one code; each
// watches the work through an observer and keeps the drawing to itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "core/file_list.h"
#include "core/mp3_tag_engine.h"
#include "core/rules.h"
#include "core/undo_journal.h"

namespace batch {

// One job that writes files (a run or an undo) at a time on a data folder,
// across processes: a job stages files under the data folder's fixed
// temporary names and keeps the undo journal there, so two at once could
// rename one job's file over the other's target or cut the other's journal.
// A front end takes the lock before it opens the journal and holds it to
// the job's end.
inline constexpr const char* kJobLockName = "job.lock";
// nullopt when another job holds `dataFolder` (ending with the path
// delimiter). Where no lock can be had (a data folder not created yet, a
// file system without locks) the job goes on unguarded, as before.
std::optional<platform::FileLock> LockJobs(const std::string& dataFolder);
// What a front end says when LockJobs finds another job at work.
std::string JobsBusyText();

// Why a file's tag could not be read for a plan (the run itself reads what
// it can and lets the write report the cause).
enum class ReadProblem { None, Missing, NotAFile, NotReadable };

// What a run would do with one file, decided by the same code the run uses.
struct FilePlan {
  int track = 0;  // the file's number within its folder's run of entries
  ReadProblem problem = ReadProblem::None;
  CurrentTags current;
  NewValues values;
  bool write = false;  // false: skipped (already tagged, or no write choice)
};

// The words for a ReadProblem, for a tooltip, a review or a terminal; empty
// for None.
std::string ReadProblemText(ReadProblem problem);

// Reads `entry`'s tag with `engine` and derives the plan for the file with
// track number `track`. A file that cannot be read gets `problem` set, empty
// current values and the values the rules give it from nothing.
FilePlan PlanFile(Mp3TagEngine& engine, const RuleSet& rules, const TListe_File& entry, int track);

// How one file of a run ended.
enum class FileOutcome { Written, Skipped, Failed };

// How a run or an undo ended, and what it did.
struct Summary {
  std::size_t total = 0;      // files (entries) it was to walk
  std::size_t processed = 0;  // files dealt with before it ended
  std::size_t written = 0;    // run: written; undo: restored
  std::size_t skipped = 0;    // run: skipped; undo: changed or gone since the run
  std::size_t failed = 0;
  bool stopped = false;  // a stop ended it before the last file
  bool error = false;    // an unexpected error (memory) ended it
  std::string inHand;    // the path of the file in hand when it ended
};

// What a run did, for the status line: "done: 12 written, 3 skipped, 1
// failed", or "stopped after 2270 of 3012: ..." with the same counts.
std::string RunSummaryText(const Summary& summary);
// The same for an undo: "undo done: 12 restored, 1 changed since, 0
// failed", or "undo stopped after 2 of 5: ...".
std::string UndoSummaryText(const Summary& summary);

// What a run tells its front end, and asks of it. Every call comes from the
// thread that called Run. Files begin in file order and end in file order,
// but a file written ends only when its group is committed (see Run): after
// the FileBegins of the files staged after it in the same group.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The rules for the next file: asked once per file, because a front end
  // that pumps its events lets the user change them during the run.
  virtual RuleSet Rules() = 0;
  // File `index` of the list is taken in hand (before its tag is read).
  virtual void FileBegins(std::size_t index, const TListe_File& entry) = 0;
  // File `index` of `total` is about to be written (staged).
  virtual void FileWriting(std::size_t index, std::size_t total) = 0;
  // File `index` ended: written with `values` (its new bytes are in place),
  // skipped, or failed with `cause` (values then unused).
  virtual void FileEnded(std::size_t index, FileOutcome outcome, const NewValues& values,
                         Mp3TagEngine::WriteFailure cause) = 0;
  // `done` of `total` files dealt with (ended), after each FileEnded.
  virtual void Progress(std::size_t done, std::size_t total) = 0;
  // A point where the front end may process its waiting events: twice per
  // file to be written (before it is staged, and after its FileEnded).
  virtual void Pump() = 0;
  // Checked after each file is taken in hand (staged, failed or skipped):
  // true ends the run after the group in hand.
  virtual bool StopRequested() = 0;
};

// Runs the job over `files` (their derived fields filled): per file, the
// track counter, the tag read, the values from the rules of the moment, the
// skip decision, and the write of both tags with its journal entry.
// Files to be written go in groups (group commit): each is staged complete
// under a temporary name of its own with its journal entry appended; the
// group is committed (Mp3TagEngine::CommitStaged) after 32 files or 100 ms
// from its first, whichever comes first, at a stop, at the list's end, and
// before a file of the group comes again: one sync makes the new files and
// their journal entries durable, then each is renamed over its file, never
// before. So a run costs about one sync per group instead of two per file;
// a stop, and a close that acts as one, end the run after the group in hand
// (within about a tenth of a second plus that group's sync).
// The folders written to are synced once each, after their last file has
// ended and, for those still pending, when the run ends however it ends
// (done, stop, error); the journal at `journalPath` (replaced by the run's
// first group) is finished then too. An error (memory) leaves the files of
// the group in hand with their old bytes. The temporary files that a killed
// run or a power loss left in the data folder are removed first, those
// beside files on another file system when the run first stages there.
// `files` must not change during the run. The caller holds LockJobs.
Summary Run(Mp3TagEngine& engine, const std::vector<TListe_File>& files, const std::string& journalPath,
            RunObserver& observer);

// What became of a file an undo dealt with, in words for its list item's
// tooltip or a terminal: "restored", or why it was left as it is.
std::string UndoOutcomeText(undo::Outcome outcome);

// What the undo walk tells its front end.
class UndoObserver {
 public:
  virtual ~UndoObserver() = default;
  // Entry `index` (undo order) is taken in hand.
  virtual void FileBegins(std::size_t index, const std::string& path, std::size_t total) = 0;
  virtual void FileEnded(std::size_t index, const std::string& path, undo::Outcome outcome) = 0;
  virtual void Progress(std::size_t done, std::size_t total) = 0;
  // Twice per entry: when it is taken in hand, and once it has ended.
  virtual void Pump() = 0;
  // Checked after each entry is taken in hand: true ends the undo after the
  // group in hand.
  virtual bool StopRequested() = 0;
};

// Restores the session's entries, latest write first, until done or
// stopped, in groups committed as a run's are (undo::Session::Commit; a
// group closes as a run's does, and before an earlier write of a file it
// holds), then finishes the session (the journal goes when every entry was
// dealt with). `written` counts restored files (and files that already had
// their old bytes), `skipped` those changed or gone since the run. The
// caller holds LockJobs since before it opened the session.
Summary Undo(undo::Session& session, UndoObserver& observer);

}  // namespace batch
