#include "core/batch_run.h"

#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/staged_file.h"
#include "platform/file_io.h"
#include "platform/file_system.h"

namespace batch {

namespace {

// The run's journal is the engine's for the run's length; what it recorded
// last is synced when the run ends, however it ends.
class JournalInUse {
 public:
  JournalInUse(Mp3TagEngine& engine, undo::Writer& journal) : engine_(engine), journal_(journal) {
    engine_.Journal = &journal_;
  }
  ~JournalInUse() {
    engine_.Journal = nullptr;
    try {
      (void)journal_.Finish();
    } catch (const std::exception&) {
      // Unwinding from an error already: the entries are synced one by one.
    }
  }
  JournalInUse(const JournalInUse&) = delete;
  JournalInUse& operator=(const JournalInUse&) = delete;

 private:
  Mp3TagEngine& engine_;
  undo::Writer& journal_;
};

// The folders of the run's last files are synced however the run ends.
class PendingFoldersSynced {
 public:
  explicit PendingFoldersSynced(Mp3TagEngine& engine) : engine_(engine) {}
  ~PendingFoldersSynced() {
    try {
      (void)engine_.SyncPendingFolders();
    } catch (const std::exception&) {
      // Unwinding from an error already: the files are in place all the same.
    }
  }
  PendingFoldersSynced(const PendingFoldersSynced&) = delete;
  PendingFoldersSynced& operator=(const PendingFoldersSynced&) = delete;

 private:
  Mp3TagEngine& engine_;
};

ReadProblem ProblemOf(const std::string& path) {
  if (!platform::IsExistingFile(path)) {
    return platform::IsExistingFolder(path) ? ReadProblem::NotAFile : ReadProblem::Missing;
  }
  return platform::File::OpenRead(path) ? ReadProblem::None : ReadProblem::NotReadable;
}

// Files to be written are staged and committed in groups (see
// Mp3TagEngine::CommitStaged): a group closes after kGroupFiles files or
// kGroupTime after its first file, whichever comes first, and at once when a
// stop is asked for or a file of the group comes again.
constexpr std::size_t kGroupFiles = staging::kMaxMembers;
constexpr std::chrono::milliseconds kGroupTime{100};
using Clock = std::chrono::steady_clock;

// Whether the group in hand closes after the file just taken in hand;
// `staged` files are in it, the first since `opened`. An undo's groups
// close by the same rule.
bool GroupCloses(bool stop, std::size_t staged, Clock::time_point opened, bool last) {
  return stop || staged == 0 || staged >= kGroupFiles || Clock::now() - opened >= kGroupTime || last;
}

// A run that ends by an error leaves its staged files unwritten.
class StagedDropped {
 public:
  explicit StagedDropped(Mp3TagEngine& engine) : engine_(engine) {}
  ~StagedDropped() {
    try {
      engine_.DropStaged();
    } catch (const std::exception&) {
      // Unwinding from an error already: the files keep their old bytes.
    }
  }
  StagedDropped(const StagedDropped&) = delete;
  StagedDropped& operator=(const StagedDropped&) = delete;

 private:
  Mp3TagEngine& engine_;
};

// A file taken in hand whose end the front end has not heard yet.
struct Waiting {
  std::size_t index;
  FileOutcome outcome;  // for a staged file: what the commit gives
  bool staged;
  NewValues values;
  Mp3TagEngine::WriteFailure cause;
};

// The walk itself; Run wraps it so that no exception leaves the core.
void Walk(Mp3TagEngine& engine, const std::vector<TListe_File>& files, const std::string& journalPath,
          RunObserver& observer, Summary& summary) {
  const std::size_t total = files.size();
  // The folder entries are synced once per folder rather than once per
  // file: after the last entry of each folder (and when the run ends).
  std::vector<bool> lastOfFolder(total, false);
  {
    std::unordered_set<std::string> seen;
    for (std::size_t i = total; i-- > 0;) lastOfFolder[i] = seen.insert(files[i].FolderPath).second;
  }
  // What a killed run or a power loss left staged in the data folder.
  staging::RemoveLeftovers(engine.DataFolder, false);
  undo::Writer journal(journalPath);
  JournalInUse journalInUse(engine, journal);
  PendingFoldersSynced foldersSynced(engine);
  StagedDropped stagedDropped(engine);
  TrackCounter counter;
  std::vector<Waiting> waiting;
  Clock::time_point groupOpened;
  observer.Progress(0, total);

  // Commits the group and tells the front end how each waiting file ended,
  // in file order; a folder is synced once its last file is through.
  // Each file is renamed right before the front end hears of it: an error
  // while it is told leaves the files after it with their old bytes.
  auto settle = [&]() {
    if (engine.StagedCount() > 0) (void)engine.SyncStaged();
    for (Waiting& w : waiting) {
      summary.inHand = files[w.index].FullPath;
      if (w.staged) {
        const Mp3TagEngine::Committed c = engine.ReplaceNextStaged();
        w.outcome = c.written ? FileOutcome::Written : FileOutcome::Failed;
        w.cause = c.failure;
      }
      const std::string& path = files[w.index].FullPath;
      const NewValues& v = w.values;
      switch (w.outcome) {
        case FileOutcome::Written:
          // The ID3v1 block came with the new file; this finds it in place.
          (void)engine.WriteTagV1(path, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment, v.NewYear);
          ++summary.written;
          break;
        case FileOutcome::Failed:
          ++summary.failed;
          break;
        case FileOutcome::Skipped:
          ++summary.skipped;
          break;
      }
      observer.FileEnded(w.index, w.outcome, v, w.cause);
      if (w.outcome != FileOutcome::Skipped) observer.Pump();
      summary.processed = w.index + 1;
      observer.Progress(summary.processed, total);
      if (lastOfFolder[w.index]) (void)engine.SyncPendingFolder(files[w.index].FolderPath);
    }
    waiting.clear();
  };

  for (std::size_t i = 0; i < total; ++i) {
    // A copy: handlers that run from the pumps must not be able to pull the
    // entry out from under this iteration.
    const TListe_File entry = files[i];
    // A file of the group in hand comes again: its tag must be read from
    // the first write's bytes, so the group goes to disk first.
    if (engine.IsStaged(entry.FullPath)) settle();
    summary.inHand = entry.FullPath;
    observer.FileBegins(i, entry);
    const int n = counter.Next(entry);
    engine.ReadTag(entry.FullPath);
    const RuleSet rules = observer.Rules();
    const CurrentTags current = CurrentTagsOf(engine);
    const NewValues v = DeriveNewValues(rules, entry, n, current);
    if (ShouldWrite(rules, current, v)) {
      observer.FileWriting(i, total);
      observer.Pump();
      if (engine.StagedCount() == 0) groupOpened = Clock::now();
      const bool staged = engine.StageTagV2(entry.FullPath, v.NewTitle, v.NewArtist, v.NewAlbum, v.NewComment,
                                            v.NewYear, v.NewTrack, v.NewGenre, v.NewCategory, v.NewOwner);
      waiting.push_back({i, staged ? FileOutcome::Written : FileOutcome::Failed, staged, v,
                         staged ? Mp3TagEngine::WriteFailure::None : engine.LastWriteFailure});
    } else {
      waiting.push_back({i, FileOutcome::Skipped, false, v, Mp3TagEngine::WriteFailure::None});
    }
    const bool stop = observer.StopRequested();
    if (GroupCloses(stop, engine.StagedCount(), groupOpened, i + 1 == total)) settle();
    if (stop) break;
  }
  settle();
  summary.stopped = summary.processed < total;
}

}  // namespace

namespace {

// "done: " or "<prefix>stopped after P of N: ", then the three counts.
std::string SummaryText(const Summary& summary, const char* prefix, const char* const (&words)[3]) {
  std::string text = prefix;
  if (summary.stopped) {
    text += "stopped after ";
    text += std::to_string(summary.processed);
    text += " of ";
    text += std::to_string(summary.total);
    text += ": ";
  } else {
    text += "done: ";
  }
  const std::size_t counts[3] = {summary.written, summary.skipped, summary.failed};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(counts[k]);
    text += ' ';
    text += words[k];
  }
  return text;
}

}  // namespace

std::optional<platform::FileLock> LockJobs(const std::string& dataFolder) {
  platform::FileLock lock = platform::FileLock::TryExclusive(dataFolder + kJobLockName);
  if (lock.GetStatus() == platform::FileLock::Status::Busy) return std::nullopt;
  return lock;
}

std::string JobsBusyText() {
  return "Another run or undo is under way with the same data folder: try again when it has finished.";
}

std::string RunSummaryText(const Summary& summary) {
  return SummaryText(summary, "", {"written", "skipped", "failed"});
}

std::string UndoSummaryText(const Summary& summary) {
  return SummaryText(summary, "undo ", {"restored", "changed since", "failed"});
}

std::string UndoOutcomeText(undo::Outcome outcome) {
  switch (outcome) {
    case undo::Outcome::Restored:
    case undo::Outcome::AlreadyOld:
      return "restored";
    case undo::Outcome::Changed:
      return "changed since the last run: left as it is";
    case undo::Outcome::Vanished:
      return "gone since the last run";
    case undo::Outcome::Failed:
      break;
  }
  return "could not be restored: still to undo";
}

std::string ReadProblemText(ReadProblem problem) {
  switch (problem) {
    case ReadProblem::None:
      return {};
    case ReadProblem::Missing:
      return "the file is no longer there (moved, renamed or deleted)";
    case ReadProblem::NotAFile:
      return "it is not a file";
    case ReadProblem::NotReadable:
      return "you are not allowed to read it";
  }
  return {};
}

FilePlan PlanFile(Mp3TagEngine& engine, const RuleSet& rules, const TListe_File& entry, int track) {
  FilePlan plan;
  plan.track = track;
  plan.problem = ProblemOf(entry.FullPath);
  if (plan.problem == ReadProblem::None) {
    engine.ReadTag(entry.FullPath);
    plan.current = CurrentTagsOf(engine);
  }
  plan.values = DeriveNewValues(rules, entry, track, plan.current);
  plan.write = plan.problem == ReadProblem::None && ShouldWrite(rules, plan.current, plan.values);
  return plan;
}

Summary Run(Mp3TagEngine& engine, const std::vector<TListe_File>& files, const std::string& journalPath,
            RunObserver& observer) {
  Summary summary;
  summary.total = files.size();
  try {
    Walk(engine, files, journalPath, observer, summary);
  } catch (const std::exception&) {
    // Memory ran out mid-run: what was written stays written and journalled,
    // the files of the group in hand keep their old bytes; the front end
    // reports the file in hand.
    summary.error = true;
    summary.stopped = true;
  }
  return summary;
}

Summary Undo(undo::Session& session, UndoObserver& observer) {
  Summary summary;
  summary.total = session.Count();
  // The entries taken in hand and not yet reported: an outcome known at
  // once, or one that the group's commit gives.
  struct Waiting {
    std::size_t index;
    std::string path;
    std::optional<undo::Outcome> outcome;
  };
  std::vector<Waiting> waiting;
  Clock::time_point groupOpened;

  // Commits the group and tells the front end how each waiting entry
  // ended, in undo order.
  auto settle = [&]() {
    const std::vector<std::pair<std::size_t, undo::Outcome>> committed = session.Commit();
    std::size_t next = 0;
    for (const Waiting& w : waiting) {
      undo::Outcome outcome = undo::Outcome::Failed;
      if (w.outcome) {
        outcome = *w.outcome;
      } else if (next < committed.size() && committed[next].first == w.index) {
        outcome = committed[next++].second;
      }
      summary.inHand = w.path;
      switch (outcome) {
        case undo::Outcome::Restored:
        case undo::Outcome::AlreadyOld:
          ++summary.written;
          break;
        case undo::Outcome::Changed:
        case undo::Outcome::Vanished:
          ++summary.skipped;
          break;
        case undo::Outcome::Failed:
          ++summary.failed;
          break;
      }
      observer.FileEnded(w.index, w.path, outcome);
      observer.Pump();
      summary.processed = w.index + 1;
      observer.Progress(summary.processed, summary.total);
    }
    waiting.clear();
  };

  try {
    observer.Progress(0, summary.total);
    for (std::size_t i = 0; i < summary.total; ++i) {
      // A copy: the pumps may run any handler.
      const std::string path = session.At(i).path;
      // An earlier write of a file of the group in hand: it is restored
      // from what the group puts back, so the group goes to disk first.
      if (session.IsStaged(path)) settle();
      summary.inHand = path;
      observer.FileBegins(i, path, summary.total);
      observer.Pump();
      if (session.StagedCount() == 0) groupOpened = Clock::now();
      waiting.push_back({i, path, session.Stage(i)});
      const bool stop = observer.StopRequested();
      if (GroupCloses(stop, session.StagedCount(), groupOpened, i + 1 == summary.total)) settle();
      if (stop) break;
    }
    settle();
  } catch (const std::exception&) {
    // Memory ran out: the staged entries not committed keep their files.
    summary.error = true;
  }
  summary.stopped = summary.processed < summary.total;
  (void)session.Finish();
  return summary;
}

}  // namespace batch
