// The tag engine: reads the ID3v2 tag of one MP3 file into the current tag
// values and a frame list, and writes a new ID3v2.3 tag and an ID3v1 block.
// Qt-free; the frame list window derives from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/id3_frames.h"
#include "core/staged_file.h"

namespace platform {
class File;
class SyncGroup;
}

// The 128-byte ID3v1 block for five values: "TAG", then title, artist and
// album (30 bytes each), year (4 bytes) and comment (30 bytes, so no ID3v1.1
// track byte), each value (UTF-8) turned into ISO-8859-1 with "?" for the
// characters it lacks, then cut to its field or filled up with spaces; the
// last byte (the genre) is the one of `oldBlock` when one is given, else 255
// (none). This is the one place where text becomes ID3v1 bytes.
std::array<std::uint8_t, 128> RenderId3v1Block(const std::array<std::uint8_t, 128>* oldBlock,
                                               const std::string& title, const std::string& artist,
                                               const std::string& album, const std::string& comment,
                                               const std::string& year);

// What a write shows its journal once the new file is complete.
struct TagReplacement {
  const std::string& path;    // as the caller named it
  platform::File& oldFile;    // the file as it still is, open for reading
  std::uint64_t oldSize;
  std::uint64_t audioStart;   // end of the old tag region
  std::string_view newTag;    // the new file's bytes before the audio
  platform::File& newFile;    // the complete new file, open for reading
  std::uint64_t newSize;      // its size
};

// Told of every file a write replaces; see undo_journal.h. A write records
// its file first; the records are made durable together with the new files
// (AddToSync, AfterSync); only then are the files replaced.
class TagWriteJournal {
 public:
  virtual ~TagWriteJournal() = default;
  // The new file is complete (not yet durable) and is to replace the old
  // one. False abandons the write: the file keeps its old bytes.
  virtual bool Record(const TagReplacement& replacement) = 0;
  // The files recorded since the last sync are about to be made durable
  // with `group`: the journal adds what makes its records durable.
  virtual void AddToSync(platform::SyncGroup& group) = 0;
  // `group` was synced (`synced`) or failed. True when every record since
  // the last sync is durable, so that its file may replace the old one;
  // false abandons all of them.
  virtual bool AfterSync(bool synced) = 0;
  // The same write is about to change the replaced file once more, in
  // place, leaving it `newSize` bytes long (the ID3v1 block).
  virtual void BeforeChange(const std::string& path, std::uint64_t newSize) = 0;
  // The file at `path` holds new bytes: right after the replacement, and
  // again after such a change.
  virtual void AfterReplace(const std::string& path) = 0;
  // The replacements of the last sync are over: files recorded and not
  // replaced never will be.
  virtual void Settle() = 0;
};

class Mp3TagEngine {
 public:
  // Syncs the folders still pending (see SyncPendingFolders).
  virtual ~Mp3TagEngine();

  // Values of the frames TIT2, TPE1, TALB, COMM, TYER, TRCK, TCON (genre
  // reference resolved to a name), TIT1 and TOWN of the file read last, as
  // Unicode text (UTF-8): each decoded by its frame's encoding byte (another
  // first byte: the content as ISO-8859-1), several values of one frame
  // joined with "/", NUL characters removed. The last frame of each id wins;
  // empty when missing. The comment is the text of the last COMM frame with
  // an empty description (a COMM without language and description, as this
  // program once wrote them, is read whole); COMM frames with a description
  // are not the comment. Without TYER the year is the first four digits of
  // TDRC.
  std::string TagTitle, TagArtist, TagAlbum, TagComment, TagYear, TagTrack, TagGenre, TagCategory, TagOwner;
  // Every frame with a well-formed id, in file order (see T_Frame_Mp3).
  std::vector<T_Frame_Mp3> Frames;
  // First 10 bytes of the last file that was at least that long.
  std::array<std::uint8_t, 10> Id3v2Header{};
  // Tag size decoded from the header (bytes after it); 0 without "ID3".
  std::int32_t TagSize = 0;
  // The ID3v1 block as last written by WriteTagV1 (or found in place).
  std::array<std::uint8_t, 128> Id3v1Block{};
  // Folder of the temporary file "tmp.mp3"; ends with the path delimiter.
  std::string DataFolder;
  // When set, every replacement of a file by WriteTagV2 is shown to it
  // first, and it hears of the file's new bytes (also of an ID3v1 block
  // written afterwards). Not owned.
  TagWriteJournal* Journal = nullptr;

  // Why the last WriteTagV2 returned false; None after a success.
  // Vanished: no file at the path (ENOENT). NotWritable: read-only or not
  // ours to change (EACCES, EPERM, EROFS, ETXTBSY). DiskFull: ENOSPC,
  // EDQUOT. TagPastEnd: the old tag claims more bytes than the file holds.
  // TagTooLarge: the new tag would reach the ID3v2 size limit. Other: any
  // other failure.
  enum class WriteFailure { None, Vanished, NotWritable, DiskFull, TagPastEnd, TagTooLarge, Other };
  WriteFailure LastWriteFailure = WriteFailure::None;

  // Reads the ID3v2 tag of `path`, opened read-only, into the fields above.
  // Never fails loudly: a missing path (or a folder, FIFO, device), a file
  // without "ID3" and a damaged tag all end silently. Versions 2.2 (frames
  // taken under their v2.3 ids), 2.3 and 2.4 are understood: the walk follows
  // each frame's declared size, skips an extended header, undoes
  // unsynchronisation and stops at padding; where no well-formed id stands
  // (damage) it moves on 4 bytes at a time. A frame whose size is negative or
  // reaches past the end of the file ends the read before anything is
  // allocated for it; frames before it are kept and RefreshFrameList is not
  // called.
  void ReadTag(const std::string& path);

  // Replaces the ID3v2 tag of `Path` by a new v2.3 tag, working from what
  // ReadTag left for the same file (Frames, Id3v2Header, TagSize). The
  // values are UTF-8 text. Each of the nine frames gets the encoding byte,
  // the value and its terminator: ISO-8859-1 (00 value 00) when every
  // character lies in U+0001..U+00FF, else UTF-16 with the mark FF FE
  // (01 FF FE text 00 00). Existing frames are updated in place
  // (compression, encryption and grouping flags cleared), missing ones
  // appended in the order TPE1 TALB TIT2 TYER COMM TRCK TCON TIT1 TOWN. COMM:
  // encoding, language, empty description, text; only comment frames with an
  // empty description are updated (keeping their language; "eng" for a new
  // one or one without language), others are carried over. Every other frame
  // is written back with its own bytes; the frames of a v2.4 tag are first
  // turned into their v2.3 form (id3::ConvertV24ToV23). No padding; the
  // audio from the old tag's end on follows unchanged, and a v2.4 footer that
  // is really there ("3DI" after the tag) goes with the old tag.
  // After the audio, the file ends with the ID3v1 block that WriteTagV1
  // would then leave: when the last 128 bytes of new tag + audio start with
  // "TAG" they are rebuilt in place (genre byte kept), else a block with
  // genre 255 follows (none when new tag + audio are shorter than 128 bytes,
  // where WriteTagV1 fails). So the file is written once, and a following
  // WriteTagV1 with the same values finds its block in place.
  // The new file is built complete in DataFolder + "tmp.mp3" when DataFolder
  // is on the target's file system, else beside the target as
  // ".quillon-tmp.mp3" (the next write there replaces a copy a kill left),
  // given the target's permission bits (and, where allowed, owner), synced
  // once, and renamed over the target (a symbolic link stays a link, its
  // final target is replaced), so that a kill at any moment leaves the old or
  // the new file. The target's folder is not synced here but recorded as
  // pending (SyncPendingFolders): until then a power loss may bring back the
  // old file, never a cut one.
  // False, with the file unchanged, when: no regular file is at `Path`; it
  // cannot be opened for writing; the data folder cannot be examined; the
  // old tag reaches past the end of the file; the new tag would be 2^28
  // bytes or more; any I/O step fails; the Journal, when set, refuses the
  // replacement.
  // No temporary file remains beside the target, and none in DataFolder
  // after a success. Frames and Id3v2Header describe the new tag afterwards
  // whatever the result, so a second write needs a fresh ReadTag.
  // WriteTagV2 is StageTagV2 and CommitStaged in one (it commits any files
  // staged before it, too); the new file alone gets one fsync.
  bool WriteTagV2(std::string Path, std::string Title, std::string Artist, std::string Album, std::string Comment,
                  std::string Year, std::string Track, std::string Genre, std::string Category, std::string Owner);

  // Group commit: several files written with one sync.
  // StageTagV2 does what WriteTagV2 does up to the complete new file, under
  // the temporary name of its place in the group (staging::StagedFile), and
  // the Journal's record of it, and starts the writeback of its bytes; it
  // neither syncs nor renames. False, with LastWriteFailure, when a step
  // fails (nothing stays staged) or staging::kMaxMembers files are staged
  // already (Other). A file staged is not changed on disk until the commit.
  // A temporary file of ours that a killed run left in a folder where this
  // engine first stages beside a target is removed first.
  bool StageTagV2(std::string Path, std::string Title, std::string Artist, std::string Album, std::string Comment,
                  std::string Year, std::string Track, std::string Genre, std::string Category, std::string Owner);
  std::size_t StagedCount() const;
  // Whether the file `path` leads to is staged now. A second write to it
  // must wait for the commit: it starts from the bytes on disk.
  bool IsStaged(const std::string& path) const;
  // How the commit ended for one staged file.
  struct Committed {
    std::string path;  // as given to StageTagV2
    bool written = false;
    WriteFailure failure = WriteFailure::None;
  };
  // The commit, in two steps. SyncStaged makes every staged file and its
  // journal record durable with one platform::SyncGroup (one syncfs per
  // file system where that is sound, else one fsync per file; see
  // file_io.h); false when that fails. ReplaceNextStaged then renames the
  // next staged file, in the order staged, over its target and says how
  // that ended; after a failed sync each file fails with its cause and
  // keeps its bytes. The rule: no file is renamed before its new bytes and
  // its journal record are durable. The targets' folders wait for
  // SyncPendingFolder(s), as after WriteTagV2. A caller may report each
  // file between two renames: what was not renamed when it drops the rest
  // keeps its old bytes. The group ends with its last file; no file can be
  // staged before.
  bool SyncStaged();
  Committed ReplaceNextStaged();
  // Both steps for the whole group: one result per staged file, in order.
  std::vector<Committed> CommitStaged();
  // Forgets the staged files not yet renamed (their temporary files go);
  // their targets keep their bytes.
  void DropStaged();

  // Writes the 128-byte ID3v1 block (RenderId3v1Block) at the end of
  // `Path`: over the last 128 bytes when they start with "TAG" (case-
  // sensitive; the genre byte stays), else appended with genre byte 255.
  // When the block there already holds exactly these bytes (as after
  // WriteTagV2 with the same values) the file is not written at all. False,
  // file unchanged, for a missing or unwritable file or one shorter than 128
  // bytes; false when a write, sync or close fails (a failed append is cut
  // back off). An append is synced to disk; an overwrite in place is not.
  bool WriteTagV1(std::string Path, std::string Title, std::string Artist, std::string Album, std::string Comment,
                  std::string Year);

  // Syncs the folder of every file that WriteTagV2 replaced since it was
  // last synced, so that the renames survive a power loss, and forgets
  // them: one sync per folder. The batch run calls it when it ends. False
  // when a folder sync failed (the files are in place all the same).
  bool SyncPendingFolders();
  // The same for the files whose `Path`, as given to WriteTagV2, lies in
  // `folder` (up to and including its last delimiter); other pending
  // folders stay pending. The batch run calls it after the last file of a
  // folder.
  bool SyncPendingFolder(const std::string& folder);

 protected:
  // Called by ReadTag after a completed frame walk (not after a failed read).
  // Does nothing here; the frame list window overrides it.
  virtual void RefreshFrameList(const std::vector<T_Frame_Mp3>& frames, std::int32_t tagSize);

 private:
  // The frames of the tag region, and the values they set. False when a
  // read came up short or a frame is damaged.
  bool ReadFrames(platform::File& file, std::uint64_t fileSize);
  // Sets the value that `frame` carries, if it is one of the nine.
  void TakeValue(const T_Frame_Mp3& frame, int major);
  bool yearFromTyer_ = false;

  // WriteTagV2 and StageTagV2 up to the staged file.
  bool Stage(const std::string& Path, const std::string& Title, const std::string& Artist, const std::string& Album,
             const std::string& Comment, const std::string& Year, const std::string& Track, const std::string& Genre,
             const std::string& Category, const std::string& Owner, bool startWriteback);
  // The file-writing tail of Stage: builds the new file (`tag`, the audio of
  // `source` from `audioStart` to `sourceSize`, the ID3v1 block for the five
  // values) as the next member of the group, records it in the Journal and
  // keeps it in staged_. `target` is `path` resolved. `tag` is released
  // once written when there is no Journal.
  bool StageNewFile(const std::string& path, const std::string& target, platform::File& source,
                    std::uint64_t sourceSize, std::uint64_t audioStart, std::string& tag, const std::string& title,
                    const std::string& artist, const std::string& album, const std::string& comment,
                    const std::string& year, bool startWriteback);
  // Removes the temporary files of ours left beside targets in `folder`,
  // once per folder in this engine's life.
  void CleanBesideOnce(const std::string& folder);
  struct StagedMember {
    staging::StagedFile file;
    std::string path;  // as given
  };
  // Clears the group and tells the Journal that its replacements are over.
  void EndGroup();
  std::vector<StagedMember> staged_;
  std::size_t replaced_ = 0;  // members of staged_ done with (renamed or failed)
  bool synced_ = false;       // SyncStaged has run for the group
  int syncCause_ = 0;         // its errno when it failed
  std::vector<std::string> cleanedFolders_;
  // `target` (`path` resolved) was replaced: its folder waits in
  // pendingFolders_ for its sync.
  void NotePendingFolder(const std::string& target, const std::string& path);

  // A folder in which a file was replaced and whose entries are not synced
  // yet: as the caller named it, and as resolved (where the rename went).
  struct PendingFolder {
    std::string given, resolved;
  };
  std::vector<PendingFolder> pendingFolders_;

  // True when Id3v2Header holds the first bytes of the file ReadTag read
  // last; a file shorter than 10 bytes leaves an older header in place.
  bool headerFromLastRead_ = false;
};
