/*
 * Carries out the three headless actions through the core's batch code and prints plain lines to
 * the output's two streams. Run and dry run share a front half: the settings, taken from
 * --settings or the data folder, then the files named or found in the stored folder. A run then
 * creates the data folder, takes the jobs lock and hands the files to batch::Run with TerminalRun
 * watching. A dry run plans each file itself and only prints. Undo takes the same lock and replays
 * the journal through TerminalUndo, and most exits pass through ExitStatus, so a caught stop
 * signal sets the status.
 */
#include "app/headless.h"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch_run.h"
#include "core/file_list.h"
#include "core/job_settings.h"
#include "core/settings_table.h"
#include "core/undo_journal.h"
#include "core/write_failure_text.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A terminal's progress line is redrawn at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;

// Indexed in the order of the olds and news arrays in DryRun; the tsv header and the text lines
// both name fields by this index.
const char* const kFieldNames[8] = {"title", "artist", "album", "comment", "date", "track", "genre", "category"};

// Pieces joined by appending: GCC 12 at -O3 misreads chains of
// std::string additions (a false -Wrestrict).
std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// Unlike fputs or printf, fwrite neither stops at '\0' nor treats '%' specially, so the bytes go
// out as they are.
void Print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

int Usage(const HeadlessOutput& output, const std::string& message) {
  Print(output.err, Cat({"quillon: ", message, "\n"}));
  return kExitUsage;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One decimal place: 2.36 seconds prints as "2.4 s".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// The job's files: those named (a file only when it is an MP3 file, a
// folder searched as a drop searches it) or else the stored folder's. False
// when a named path or the stored folder does not exist.
bool CollectFiles(const CommandLine& line, const SettingValues& settings, const HeadlessOutput& output,
                  std::vector<TListe_File>& files) {
  // Each entry starts with only its full path; DeriveEntryFields fills the rest once every path is
  // collected.
  auto append = [&files](std::string path) {
    TListe_File entry;
    entry.FullPath = std::move(path);
    files.push_back(std::move(entry));
  };
  // Given to ScanFolder in place of a window's pump; it returns false once a stop signal has been
  // caught.
  auto noPump = [] { return platform::StopSignal() == 0; };
  bool ok = true;
  // The stored folder is searched only when no path was named. A missing stored folder ends
  // collection at once, whereas a missing named path is reported and the remaining paths are still
  // collected.
  if (line.paths.empty()) {
    const std::string folder = FolderFromSettings(settings);
    if (!platform::IsExistingFolder(folder)) {
      Print(output.err, Cat({"quillon: the stored folder '", folder, "' does not exist\n"}));
      return false;
    }
    ScanFolder(folder, append, noPump);
  }
  for (const std::string& path : line.paths) {
    if (platform::IsExistingFolder(path)) {
      ScanFolder(path, append, noPump);
    } else if (platform::IsExistingFile(path)) {
      // Only a file named directly is checked here; files inside folders are whatever ScanFolder
      // hands to append.
      if (IsMp3File(path)) {
        append(path);
      } else {
        Print(output.err, Cat({"quillon: ", path, ": not an MP3 file, left out\n"}));
      }
    } else {
      Print(output.err, Cat({"quillon: ", path, ": no such file or folder\n"}));
      ok = false;
    }
  }
  for (TListe_File& entry : files) DeriveEntryFields(entry);
  return ok;
}

// The settings the job runs with; nullopt (reported) when --settings names
// a file that cannot be read.
std::optional<SettingValues> JobSettings(const CommandLine& line, const std::string& dataFolder,
                                         const HeadlessOutput& output) {
  std::string file = line.settingsFile;
  // With no --settings, the default file is passed on to PeekSettings without being checked here.
  if (file.empty()) {
    file = dataFolder;
    file += kSettingsFileName;
  } else if (!platform::IsExistingFile(file) || !platform::File::OpenRead(file)) {
    Print(output.err, Cat({"quillon: cannot read the settings file '", file, "'\n"}));
    return std::nullopt;
  }
  return PeekSettings(file, dataFolder);
}

// One line per file, or one progress line on a terminal.
class TerminalRun final : public batch::RunObserver {
 public:
  // Output and files are held by reference and must outlive the view; Run keeps both on its stack
  // for the whole batch.
  TerminalRun(const HeadlessOutput& output, RuleSet rules, const std::vector<TListe_File>& files)
      : output_(output), rules_(std::move(rules)), files_(files) {}

  // The batch gets a copy of the rules fixed when the view was built.
  RuleSet Rules() override { return rules_; }
  void FileBegins(std::size_t, const TListe_File&) override {}
  void FileWriting(std::size_t, std::size_t) override {}
  void FileEnded(std::size_t index, batch::FileOutcome outcome, const NewValues&,
                 Mp3TagEngine::WriteFailure cause) override {
    // Files end in groups, after later ones began: the path by its index.
    const std::string& path = files_[index].FullPath;
    // The counts feed the progress line; off a terminal, each outcome also prints its own line.
    switch (outcome) {
      case batch::FileOutcome::Written:
        ++written_;
        if (!output_.terminal) Print(output_.out, Cat({path, ": written\n"}));
        break;
      case batch::FileOutcome::Skipped:
        ++skipped_;
        if (!output_.terminal) Print(output_.out, Cat({path, ": skipped\n"}));
        break;
      case batch::FileOutcome::Failed:
        ++failed_;
        // A failure is worth a line of its own on a terminal too.
        ClearProgress();
        Print(output_.out, Cat({path, ": failed: ", WriteFailureText(cause), "\n"}));
        break;
    }
  }
  void Progress(std::size_t done, std::size_t total) override {
    if (!output_.terminal) return;
    const Clock::time_point now = Clock::now();
    // The first and last calls always draw; any other call draws only once 100 ms have passed
    // since the last drawing.
    if (done != total && done != 0 && now - lastDrawn_ < kProgressInterval) return;
    lastDrawn_ = now;
    const double elapsed = SecondsSince(start_);
    // The rate runs from the view's construction, just before Run starts its own clock. For
    // example, 300 files done in 6 s is 50 files/s, and with 700 left it adds "14.0 s left".
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
    char text[160];
    // "\r" returns to the start of the line and ESC [K erases to its end, so each drawing
    // overwrites the one before; the text ends without a newline.
    std::snprintf(text, sizeof text, "\r\033[K%zu / %zu files, %zu written, %zu skipped, %zu failed, %.0f files/s",
                  done, total, written_, skipped_, failed_, rate);
    std::string line = text;
    // No estimate without a rate, or once every file is done.
    if (rate > 0 && done < total) {
      line += ", ";
      line += Seconds(static_cast<double>(total - done) / rate);
      line += " left";
    }
    Print(output_.out, line);
    // Flushed by hand because the line has no newline to push it out of a line-buffered stream.
    std::fflush(output_.out);
    shown_ = true;
  }
  void Pump() override {}
  bool StopRequested() override { return platform::StopSignal() != 0; }

  // Erases a drawn progress line so the next text starts on a clean line; used before each failure
  // line and once after the batch.
  void ClearProgress() {
    if (!shown_) return;
    Print(output_.out, "\r\033[K");
    shown_ = false;
  }

 private:
  const HeadlessOutput& output_;
  const RuleSet rules_;
  const std::vector<TListe_File>& files_;
  std::size_t written_ = 0, skipped_ = 0, failed_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
  bool shown_ = false;
};

int ExitStatus(std::size_t failed) {
  // A caught stop signal outranks the failure count: a stopped run reports the signal's status
  // even when files failed.
  if (const int signal = platform::StopSignal()) return platform::ExitStatusForSignal(signal);
  return failed > 0 ? kExitFailed : kExitOk;
}

int Run(const CommandLine& line, const HeadlessOutput& output) {
  const std::string dataFolder = DataFolderPath();
  const std::optional<SettingValues> settings = JobSettings(line, dataFolder, output);
  if (!settings) return kExitUsage;
  std::vector<TListe_File> files;
  if (!CollectFiles(line, *settings, output, files)) return kExitUsage;
  // Stopped while the folders were searched: nothing was written yet.
  if (platform::StopSignal() != 0) return ExitStatus(0);
  // Created only now, after the settings and files are known, so a usage error leaves no new data
  // folder behind.
  if (!platform::CreateFolders(dataFolder)) {
    Print(output.err, Cat({"quillon: cannot create the data folder '", dataFolder, "'\n"}));
    return kExitFailed;
  }
  // Kept in jobs for the rest of the function, through the whole batch and its journal.
  const std::optional<platform::FileLock> jobs = batch::LockJobs(dataFolder);
  if (!jobs) {
    Print(output.err, Cat({"quillon: ", batch::JobsBusyText(), "\n"}));
    return kExitFailed;
  }
  Mp3TagEngine engine;
  engine.DataFolder = dataFolder;
  TerminalRun view(output, RulesFromSettings(*settings), files);
  const Clock::time_point start = Clock::now();
  // The journal's path is the data folder with the journal name appended, just as the settings
  // file's path is built.
  const batch::Summary summary = batch::Run(engine, files, dataFolder + undo::kJournalName, view);
  view.ClearProgress();
  std::string text = Cat({std::to_string(summary.written), " written, ", std::to_string(summary.skipped),
                          " skipped, ", std::to_string(summary.failed), " failed in ", Seconds(SecondsSince(start))});
  // A stopped run tells how far it got, for example "(stopped after 250 of 1000)".
  if (summary.stopped) {
    text += " (stopped after ";
    text += std::to_string(summary.processed);
    text += " of ";
    text += std::to_string(summary.total);
    text += ")";
  }
  text += '\n';
  Print(output.out, text);
  // A batch-level error outranks both the stop signal and the failure count, and always exits with
  // 1.
  if (summary.error) {
    Print(output.err, Cat({"quillon: MP3 File error : ", summary.inHand, "\n"}));
    return kExitFailed;
  }
  return ExitStatus(summary.failed);
}

// What a dry run prints of a decision.
std::string Decision(const batch::FilePlan& plan, const RuleSet& rules, bool tsv) {
  if (plan.problem != batch::ReadProblem::None) {
    return tsv ? std::string("unreadable") : Cat({"cannot be read: ", batch::ReadProblemText(plan.problem)});
  }
  if (plan.write) return tsv ? "write" : "written";
  if (tsv) return "skip";
  return IsAlreadyTagged(plan.current, plan.values) && rules.RGP_Tag >= 0 ? "skipped: already tagged" : "skipped";
}

// Escapes the backslash too, so an escaped field reads back unambiguously: a tab becomes the two
// characters \t, while a literal backslash followed by t becomes \\t.
std::string TsvField(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

int DryRun(const CommandLine& line, const HeadlessOutput& output) {
  // The data folder is only read from (its settings file), never created.
  const std::string dataFolder = DataFolderPath();
  const std::optional<SettingValues> settings = JobSettings(line, dataFolder, output);
  if (!settings) return kExitUsage;
  std::vector<TListe_File> files;
  if (!CollectFiles(line, *settings, output, files)) return kExitUsage;
  const RuleSet rules = RulesFromSettings(*settings);
  const bool tsv = line.format == CommandLine::Format::Tsv;
  // The header has 18 columns: path and decision, then an old and a new column for each of the
  // eight fields, e.g. "title old" and "title new".
  if (tsv) {
    std::string header = "path\tdecision";
    for (const char* name : kFieldNames) {
      header += '\t';
      header += name;
      header += " old\t";
      header += name;
      header += " new";
    }
    header += '\n';
    Print(output.out, header);
  }
  Mp3TagEngine engine;
  // One counter serves the whole list, and Next is called once for each file planned, in list
  // order.
  TrackCounter counter;
  std::size_t toWrite = 0, toSkip = 0, unreadable = 0;
  for (const TListe_File& entry : files) {
    // A stop ends the loop between files; the lines already printed stand, and the text summary
    // counts only the files planned so far.
    if (platform::StopSignal() != 0) break;
    const batch::FilePlan plan = batch::PlanFile(engine, rules, entry, counter.Next(entry));
    const CurrentTags& c = plan.current;
    const NewValues& v = plan.values;
    // Both arrays follow kFieldNames' order, pairing each current tag with its new value; the
    // "date" field is TagYear and NewYear.
    const std::string* olds[8] = {&c.TagTitle, &c.TagArtist, &c.TagAlbum, &c.TagComment,
                                  &c.TagYear,  &c.TagTrack,  &c.TagGenre, &c.TagCategory};
    const std::string* news[8] = {&v.NewTitle, &v.NewArtist, &v.NewAlbum, &v.NewComment,
                                  &v.NewYear,  &v.NewTrack,  &v.NewGenre, &v.NewCategory};
    if (plan.problem != batch::ReadProblem::None) {
      ++unreadable;
    } else if (plan.write) {
      ++toWrite;
    } else {
      ++toSkip;
    }
    std::string text;
    if (tsv) {
      text = TsvField(entry.FullPath);
      text += '\t';
      text += Decision(plan, rules, true);
      for (int k = 0; k < 8; ++k) {
        text += '\t';
        text += TsvField(*olds[k]);
        text += '\t';
        text += TsvField(*news[k]);
      }
      text += '\n';
    } else {
      text = entry.FullPath;
      text += ": ";
      text += Decision(plan, rules, false);
      text += '\n';
      // In text form only a file to be written lists fields, and only those whose value would
      // change; tsv rows always carry all eight pairs.
      if (plan.write) {
        for (int k = 0; k < 8; ++k) {
          if (*olds[k] == *news[k]) continue;
          text += "  ";
          text += kFieldNames[k];
          text += ": ";
          text += *olds[k];
          text += " -> ";
          text += *news[k];
          text += '\n';
        }
      }
    }
    Print(output.out, text);
  }
  if (!tsv) {
    Print(output.out, Cat({std::to_string(toWrite), " to write, ", std::to_string(toSkip), " to skip, ",
                           std::to_string(unreadable), " cannot be read\n"}));
  }
  // A dry run counts no failures, so only a caught stop signal changes the status from 0.
  return ExitStatus(0);
}

// Prints one line per journal file as it ends; the other hooks do nothing.
class TerminalUndo final : public batch::UndoObserver {
 public:
  explicit TerminalUndo(const HeadlessOutput& output) : output_(output) {}
  void FileBegins(std::size_t, const std::string&, std::size_t) override {}
  void FileEnded(std::size_t, const std::string& path, undo::Outcome outcome) override {
    Print(output_.out, Cat({path, ": ", batch::UndoOutcomeText(outcome), "\n"}));
  }
  void Progress(std::size_t, std::size_t) override {}
  void Pump() override {}
  bool StopRequested() override { return platform::StopSignal() != 0; }

 private:
  const HeadlessOutput& output_;
};

int Undo(const HeadlessOutput& output) {
  const std::string dataFolder = DataFolderPath();
  const std::optional<platform::FileLock> jobs = batch::LockJobs(dataFolder);
  if (!jobs) {
    Print(output.err, Cat({"quillon: ", batch::JobsBusyText(), "\n"}));
    return kExitFailed;
  }
  std::optional<undo::Session> session = undo::Session::Open(dataFolder + undo::kJournalName, dataFolder);
  // No journal and an empty journal both mean nothing to undo, with status 0; an empty session is
  // still finished before returning.
  if (!session || session->Count() == 0) {
    if (session) session->Finish();
    Print(output.out, "nothing to undo\n");
    return kExitOk;
  }
  TerminalUndo view(output);
  const Clock::time_point start = Clock::now();
  const batch::Summary summary = batch::Undo(*session, view);
  // For an undo, the summary's written and skipped counts are the files restored and the files
  // changed since the run.
  Print(output.out, Cat({std::to_string(summary.written), " restored, ", std::to_string(summary.skipped),
                         " changed since, ", std::to_string(summary.failed), " failed in ",
                         Seconds(SecondsSince(start)), "\n"}));
  if (summary.error) return kExitFailed;
  return ExitStatus(summary.failed);
}

}  // namespace

int RunHeadless(const CommandLine& line, const HeadlessOutput& output) {
  // Installed before any action, so a signal during the folder search is already caught and
  // reported through the exit status.
  platform::CatchStopSignals();
  switch (line.action) {
    case CommandLine::Action::Run:
      return Run(line, output);
    case CommandLine::Action::DryRun:
      return DryRun(line, output);
    case CommandLine::Action::Undo:
      return Undo(output);
    default:
      return Usage(output, "no headless action");
  }
}
