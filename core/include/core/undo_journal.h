// The undo journal: what a batch run needs to give every file it replaced
// its exact old bytes back, kept in the data folder ("undo.journal") so that
// it survives a restart. Qt-free.
//
// A file's old bytes are its old tag region (everything before the audio),
// its body (the audio, carried unchanged into the new file) and its last
// bytes (the old ID3v1 block, or the audio's last bytes when it had none).
// The journal keeps the region and the last bytes, never the body; frame
// contents that the new tag carries unchanged (pictures above all) are kept
// as references to the new file's bytes, with their checksum.
//
// On-disk format; integers little-endian, checksums are Checksum64.
//
//   Header, 24 bytes:
//     0   8  magic "QLNUNDO1"
//     8   8  run id, random; seeds the checksum of every record
//     16  8  checksum of bytes 0..15 (seed 0)
//   Records, back to back:
//     0   4  body length L, at most kMaxRecordBody
//     4   1  kind: 1 entry, 2 stamp, 3 done, 4 changing
//     5   L  body
//     5+L 8  checksum of the record's bytes 0..5+L-1 (seed: run id)
//
//   Entry body (one replaced file):
//     u32 seq (0, 1, 2, ... in the order of the writes)
//     u32 n, n bytes: the path as the run named it
//     u64 old size, u64 old fingerprint (see Fingerprint)
//     u64 new tag length T, u64 body length B, u64 new size (right after the
//         replacement), u64 new fingerprint (first min(64 KiB, T + B) bytes)
//     u64 old region length R, u64 checksum of the old region
//     u32 span count, spans covering the old region in order:
//         u8 0, u32 n, n bytes    literal bytes
//         u8 1, u64 n             n zero bytes (padding)
//         u8 2, u64 offset, u64 n, u64 checksum
//                                 n bytes at `offset` of the new file, inside
//                                 its tag (offset + n <= T)
//     u32 n (at most 128), n bytes: the old file's last bytes
//     Sizes agree: old size = R + B + n.
//   Stamp body (the file as the write left it, recorded after the
//   replacement and again when the same write changes it once more):
//     u32 seq, u64 size, i64 modification time (ns)
//   Changing body (the same write is about to change the file once more,
//   in place: its ID3v1 block):
//     u32 seq, u64 the size it will have
//   Done body (an undo dealt with the entry, or the write it announced did
//   not replace the file after all):
//     u32 seq, u8 outcome (0 restored, 1 left alone, 2 withdrawn), u64 size,
//     i64 modification time (ns) of the file afterwards (0, 0: withdrawn)
//
// A reader takes records up to the first one that is cut short, fails its
// checksum or does not parse, and ignores the rest: appends only ever leave
// damage at the end. An entry that is not whole and consistent is never
// used. The writer keeps zero bytes ahead of its last record (a record of
// length 0 and kind 0, which ends the reading), so that an append writes
// within the file's length and its sync costs no change of the file's size.
//
// Durability: an entry is durable before the file it describes is replaced.
// The entries of the files written together are appended unsynced and made
// durable in the sync that makes the new files durable (see
// Mp3TagEngine::CommitStaged); the first entries of a run go into a fresh
// file "undo.journal.new", which is synced with them and then renamed over
// the previous run's journal (and the data folder synced) before any file
// is replaced. Stamps, changes and done records are not synced one by one;
// without them an undo still recognises a file by its size and fingerprint
// (see Session), and an entry whose file was never replaced finds the old
// bytes (AlreadyOld).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "core/mp3_tag_engine.h"
#include "core/staged_file.h"

namespace undo {

inline constexpr const char* kJournalName = "undo.journal";
inline constexpr std::size_t kMaxRecordBody = std::size_t{1} << 30;
inline constexpr std::size_t kMaxTail = 128;
// The fingerprint reads at most this many bytes from a file's start.
inline constexpr std::uint64_t kFingerprintHead = 64 * 1024;

// A 64-bit checksum for integrity (not against an adversary), fed in pieces.
class Checksum64 {
 public:
  explicit Checksum64(std::uint64_t seed = 0);
  void Add(const void* data, std::size_t length);
  void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
  std::uint64_t Value() const;

 private:
  void Mix(std::uint64_t word);
  std::uint64_t state_;
  std::uint64_t length_ = 0;
  unsigned char pending_[8] = {};
  std::size_t pendingCount_ = 0;
};
std::uint64_t Checksum(std::string_view bytes, std::uint64_t seed = 0);

// The fingerprint of a file: the checksum of its first `head` bytes and of
// its last `tail` bytes. nullopt when a read fails or comes up short.
std::optional<std::uint64_t> Fingerprint(platform::File& file, std::uint64_t size, std::uint64_t head,
                                         std::uint64_t tail);

// A file as a write or an undo left it.
struct Stamp {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const Stamp&) const = default;
};

struct Span {
  enum class Kind : std::uint8_t { Literal = 0, Zeros = 1, NewFile = 2 };
  Kind kind = Kind::Literal;
  std::string bytes;          // Literal
  std::uint64_t offset = 0;   // NewFile
  std::uint64_t length = 0;   // Zeros, NewFile (Literal: bytes.size())
  std::uint64_t checksum = 0; // NewFile
  bool operator==(const Span&) const = default;
};

struct Entry {
  std::uint32_t seq = 0;
  std::string path;
  std::uint64_t oldSize = 0;
  std::uint64_t oldFingerprint = 0;
  std::uint64_t newTagLength = 0;
  std::uint64_t bodyLength = 0;
  std::uint64_t newSize = 0;
  std::uint64_t newFingerprint = 0;
  std::uint64_t oldRegionLength = 0;
  std::uint64_t oldRegionChecksum = 0;
  std::vector<Span> oldRegion;
  std::string oldTail;
  // The latest stamp of the write, when one was recorded, and the size
  // announced by a change begun after it.
  std::optional<Stamp> stamp;
  std::optional<std::uint64_t> changingTo;
  bool operator==(const Entry&) const = default;

  // Fingerprint lengths: the old file's first bytes and its tail; the new
  // file's first bytes (never its last ones, which the ID3v1 writer may
  // change after the replacement).
  std::uint64_t OldHead() const;
  std::uint64_t OldTailLength() const;
  std::uint64_t NewHead() const;
};

// The entries still to undo, in the order they were written, and what an
// earlier undo left of files that appear more than once.
struct Contents {
  std::uint64_t runId = 0;
  std::vector<Entry> pending;
  // For a pending entry (by index in `pending`), the stamp an undo left on
  // its file when it restored a later entry of the same path.
  std::vector<std::optional<Stamp>> restoredLater;
  // Bytes of the journal up to the end of its last valid record.
  std::uint64_t validLength = 0;
  // Where each pending entry's record starts, for a reader that leaves the
  // entries' old regions and tails in the journal (Session); else empty.
  std::vector<std::uint64_t> recordAt;
};

// Parses a journal's bytes; nullopt without a valid header.
std::optional<Contents> ParseJournal(std::string_view bytes);
// Reads and parses the journal file; nullopt when it is missing, unreadable
// or has no valid header.
std::optional<Contents> ReadJournal(const std::string& path);

// The records' bytes, as the writer produces them; for tests and tools.
std::string EncodeHeader(std::uint64_t runId);
std::string EncodeEntry(std::uint64_t runId, const Entry& entry);
std::string EncodeStamp(std::uint64_t runId, std::uint32_t seq, const Stamp& stamp);
std::string EncodeDone(std::uint64_t runId, std::uint32_t seq, bool restored, const Stamp& stamp);
std::string EncodeWithdrawn(std::uint64_t runId, std::uint32_t seq);
std::string EncodeChanging(std::uint64_t runId, std::uint32_t seq, std::uint64_t newSize);

// The old tag region as spans: frame contents of `newTag` (the new file's
// bytes before its audio) that stand unchanged in `oldRegion` become
// references to the new file, runs of zero bytes become Zeros, the rest
// literal bytes. Bounded work on any input.
std::vector<Span> SpansOf(std::string_view oldRegion, std::string_view newTag);

// Writes the journal of one batch run: the engine's journal during the run.
// The previous run's journal stays in place until the first entries of this
// one are durable.
class Writer : public TagWriteJournal {
 public:
  // Removes a fresh journal that a killed run left before it was in place.
  explicit Writer(std::string journalPath);
  // A fresh journal whose entries never became durable is removed.
  ~Writer() override;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Appends the entry, unsynced; false when that fails.
  bool Record(const TagReplacement& replacement) override;
  // Adds the journal's file to `group` when entries await their sync.
  void AddToSync(platform::SyncGroup& group) override;
  // After the group's sync: puts a fresh journal in place. False when the
  // sync failed or the journal could not be put in place; its entries are
  // then abandoned (a fresh journal is removed, the last run's stays).
  bool AfterSync(bool synced) override;
  // Both note the file of the entry of the last sync with that path.
  void BeforeChange(const std::string& path, std::uint64_t newSize) override;
  void AfterReplace(const std::string& path) override;
  // Entries of the last sync whose file was not replaced are withdrawn.
  void Settle() override;
  // Settles, and syncs what was appended since the last sync; the journal
  // stays. True when there was nothing to sync or the sync worked.
  bool Finish();

 private:
  bool Append(const std::string& record);
  // The file records go to: the fresh journal until it is in place.
  platform::File* Current();
  void DropFresh();
  std::string path_;
  std::uint64_t runId_;
  std::optional<platform::File> file_;   // the journal in place
  std::optional<platform::File> fresh_;  // the run's first entries, before they are in place
  std::uint64_t end_ = 0;       // end of the records
  std::uint64_t capacity_ = 0;  // end of the zeros kept ahead of them
  std::uint32_t nextSeq_ = 0;
  // The entries of the last sync (or of the sync to come).
  struct Recent {
    std::uint32_t seq;
    std::string path;
    bool replaced = false;
    bool settled = false;
  };
  std::vector<Recent> recent_;
  bool awaitingSync_ = false;  // entries appended since the last sync
  bool synced_ = false;        // recent_ belongs to a sync that happened
  bool unsynced_ = false;      // other records appended since the last sync
};

enum class Outcome {
  Restored,    // the file has its old bytes again
  AlreadyOld,  // the file already had its old bytes (the write never happened)
  Changed,     // the file changed since the run; left as it is
  Vanished,    // no file there any more
  Failed,      // an I/O step failed; the file is as it was, the entry stays
};

// One undo of the journal: the pending entries, latest write first. Each
// restore builds the old file as a staged write (staging::StagedFile: in the
// data folder, or beside the file when that lies on another file system)
// and checks it against the old size and fingerprint. Restores are committed
// in groups, as a run commits its writes: the group's staged files are made
// durable with one platform::SyncGroup, then renamed over their files, then
// their folders are synced, and only then are their outcomes recorded.
// A file is restored only when it is what the run left: its fingerprint
// matches and its size and modification time match the latest stamp. Where
// the journal shows a change begun after that stamp (a kill while the ID3v1
// block was written), the announced size and a later time also match; where
// it has no stamp (a kill right after the replacement, or a power loss), the
// size right after the replacement or the announced one.
class Session {
 public:
  // nullopt when there is no readable journal.
  static std::optional<Session> Open(const std::string& journalPath, const std::string& dataFolder);
  Session(Session&&) = default;
  Session& operator=(Session&&) = default;
  ~Session();

  std::size_t Count() const { return order_.size(); }
  // The i-th entry in undo order, without its old region and tail, which
  // are read again from the journal when the entry is restored.
  const Entry& At(std::size_t i) const;
  // Takes the i-th entry in hand (each once, in order). An entry whose file
  // is to be restored is staged, and its outcome comes from Commit; any
  // other outcome is recorded and returned at once. At most
  // staging::kMaxMembers entries are staged at a time, and never two of one
  // path: the caller commits first (IsStaged).
  std::optional<Outcome> Stage(std::size_t i);
  std::size_t StagedCount() const { return staged_.size(); }
  // Whether an entry of `path` (as the journal names it) is staged.
  bool IsStaged(const std::string& path) const;
  // Commits the staged entries and records their outcomes: each i given to
  // Stage with its outcome, in the order staged.
  std::vector<std::pair<std::size_t, Outcome>> Commit();
  // Stage and Commit of the i-th entry alone.
  Outcome Restore(std::size_t i);
  // Ends the session: when every entry was dealt with (none failed and none
  // left), the journal is removed; otherwise what was recorded is synced
  // and the journal keeps the entries not yet restored. True when the
  // journal was removed.
  bool Finish();

 private:
  Session() = default;
  Outcome Check(const Entry& e, platform::File& file, const std::optional<Stamp>& expected,
                const std::optional<std::uint64_t>& changing, Stamp& now);
  // Builds the old file of `e` as staged member `member`; the staged file
  // when it is the old file, else why not.
  Outcome Build(const Entry& e, platform::File& current, const std::string& target, std::size_t member,
                std::optional<staging::StagedFile>& staged);
  // Records the outcome of the entry at `index` (Failed: nothing), with the
  // stamp it left on the file.
  void Record(std::size_t index, Outcome outcome, const Stamp& left);
  bool JournalIsThisRun() const;
  // The pending entry at `index` whole, read again from its record;
  // nullopt when the record is no longer the one read at Open.
  std::optional<Entry> WholeEntry(std::size_t index);
  static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
  std::string journalPath_;
  std::string dataFolder_;
  Contents contents_;
  std::vector<std::size_t> order_;  // indexes into contents_.pending
  std::vector<std::optional<Stamp>> expected_;
  // For each pending entry, the latest earlier one of the same path, or
  // kNoEntry.
  std::vector<std::size_t> previousSamePath_;
  std::size_t doneRecorded_ = 0;  // done records written
  std::optional<platform::File> reader_;   // the journal read at Open
  std::optional<platform::File> journal_;  // the journal, for the done records
  std::uint64_t end_ = 0;
  struct StagedRestore {
    std::size_t i;      // undo order
    std::size_t index;  // into contents_.pending
    staging::StagedFile file;
  };
  std::vector<StagedRestore> staged_;
  bool finished_ = false;
};

}  // namespace undo
