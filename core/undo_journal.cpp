#include "core/undo_journal.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <random>
#include <string_view>
#include <unordered_map>

#include "core/id3_layout.h"
#include "core/staged_file.h"
#include "platform/file_io.h"
#include "platform/file_system.h"

namespace undo {

namespace {

constexpr std::string_view kMagic = "QLNUNDO1";
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kRecordHead = 5;  // length, kind
constexpr std::size_t kRecordCheck = 8;
constexpr std::uint8_t kEntryRecord = 1, kStampRecord = 2, kDoneRecord = 3, kChangingRecord = 4;
constexpr std::uint8_t kDoneRestored = 0, kDoneLeft = 1, kDoneWithdrawn = 2;
// Frame contents shorter than this are kept literally: a reference costs
// more than it saves.
constexpr std::size_t kMinReferenced = 64;
// Zero runs at least this long become a Zeros span.
constexpr std::size_t kMinZeroRun = 32;
// Bounds of the search for one frame's content in the old region: candidate
// positions looked at, and positions compared in full.
constexpr int kSearchCandidates = 1 << 16;
constexpr int kFullCompares = 4;
constexpr std::size_t kPrefixCompare = 16;
constexpr std::size_t kZeroChunk = 64 * 1024;
// Zero bytes kept ahead of the journal's records.
constexpr std::uint64_t kJournalReserve = 256 * 1024;

constexpr std::uint64_t kMulA = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kMulB = 0xBF58476D1CE4E5B9ull;

std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// ---- little-endian encoding ----

void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Reads from a byte range, every read checked against what is left.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool U8(std::uint8_t& v) {
    if (Left() < 1) return false;
    v = static_cast<std::uint8_t>(bytes_[at_++]);
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(bytes_[at_ + i])} << (8 * i);
    at_ += 4;
    return true;
  }
  bool U64(std::uint64_t& v) {
    if (Left() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_ + i])} << (8 * i);
    at_ += 8;
    return true;
  }
  bool Bytes(std::uint64_t n, std::string& out) {
    if (Left() < n) return false;
    out.assign(bytes_.data() + at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  std::size_t Left() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string Record(std::uint64_t runId, std::uint8_t kind, const std::string& body) {
  std::string out;
  out.reserve(kRecordHead + body.size() + kRecordCheck);
  PutU32(out, static_cast<std::uint32_t>(body.size()));
  PutU8(out, kind);
  out += body;
  PutU64(out, Checksum(out, runId));
  return out;
}

bool Sum(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  if (a > UINT64_MAX - b) return false;
  out = a + b;
  return true;
}

std::optional<Entry> ParseEntry(std::string_view body) {
  Reader r(body);
  Entry e;
  std::uint32_t pathLength = 0, spans = 0, tailLength = 0;
  if (!r.U32(e.seq) || !r.U32(pathLength) || !r.Bytes(pathLength, e.path)) return std::nullopt;
  if (!r.U64(e.oldSize) || !r.U64(e.oldFingerprint) || !r.U64(e.newTagLength) || !r.U64(e.bodyLength) ||
      !r.U64(e.newSize) || !r.U64(e.newFingerprint) || !r.U64(e.oldRegionLength) || !r.U64(e.oldRegionChecksum) ||
      !r.U32(spans))
    return std::nullopt;
  if (e.path.empty() || e.path.find('\0') != std::string::npos) return std::nullopt;
  // Each span takes at least 9 bytes: a count beyond what is left is a lie.
  if (spans > r.Left() / 9) return std::nullopt;
  std::uint64_t covered = 0;
  for (std::uint32_t i = 0; i < spans; ++i) {
    Span s;
    std::uint8_t kind = 0;
    if (!r.U8(kind)) return std::nullopt;
    if (kind == static_cast<std::uint8_t>(Span::Kind::Literal)) {
      std::uint32_t n = 0;
      if (!r.U32(n) || n == 0 || !r.Bytes(n, s.bytes)) return std::nullopt;
      s.kind = Span::Kind::Literal;
      s.length = n;
    } else if (kind == static_cast<std::uint8_t>(Span::Kind::Zeros)) {
      if (!r.U64(s.length) || s.length == 0) return std::nullopt;
      s.kind = Span::Kind::Zeros;
    } else if (kind == static_cast<std::uint8_t>(Span::Kind::NewFile)) {
      std::uint64_t end = 0;
      if (!r.U64(s.offset) || !r.U64(s.length) || !r.U64(s.checksum) || s.length == 0) return std::nullopt;
      if (!Sum(s.offset, s.length, end) || end > e.newTagLength) return std::nullopt;
      s.kind = Span::Kind::NewFile;
    } else {
      return std::nullopt;
    }
    if (!Sum(covered, s.length, covered)) return std::nullopt;
    e.oldRegion.push_back(std::move(s));
  }
  if (!r.U32(tailLength) || tailLength > kMaxTail || !r.Bytes(tailLength, e.oldTail) || r.Left() != 0)
    return std::nullopt;
  std::uint64_t oldSize = 0, newSize = 0;
  if (covered != e.oldRegionLength || !Sum(e.oldRegionLength, e.bodyLength, oldSize) ||
      !Sum(oldSize, tailLength, oldSize) || oldSize != e.oldSize)
    return std::nullopt;
  if (!Sum(e.newTagLength, e.bodyLength, newSize) || !Sum(newSize, tailLength, newSize) || newSize > e.newSize)
    return std::nullopt;
  return e;
}

bool ParseStamp(std::string_view body, std::uint32_t& seq, Stamp& stamp) {
  Reader r(body);
  std::uint64_t modified = 0;
  if (!r.U32(seq) || !r.U64(stamp.size) || !r.U64(modified) || r.Left() != 0) return false;
  stamp.modifiedNs = static_cast<std::int64_t>(modified);
  return true;
}

bool ParseChanging(std::string_view body, std::uint32_t& seq, std::uint64_t& size) {
  Reader r(body);
  return r.U32(seq) && r.U64(size) && r.Left() == 0;
}

bool ParseDone(std::string_view body, std::uint32_t& seq, bool& restored, Stamp& stamp) {
  Reader r(body);
  std::uint8_t outcome = 0;
  std::uint64_t modified = 0;
  if (!r.U32(seq) || !r.U8(outcome) || !r.U64(stamp.size) || !r.U64(modified) || r.Left() != 0) return false;
  if (outcome != kDoneRestored && outcome != kDoneLeft && outcome != kDoneWithdrawn) return false;
  restored = outcome == kDoneRestored;
  stamp.modifiedNs = static_cast<std::int64_t>(modified);
  return true;
}

std::optional<Stamp> StampOf(platform::File& file) {
  const std::optional<std::uint64_t> size = file.Size();
  const std::optional<std::int64_t> modified = file.ModifiedNs();
  if (!size || !modified) return std::nullopt;
  return Stamp{*size, *modified};
}

std::uint64_t RandomRunId() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

// Bounded search for `needle` in `hay` from `from`: npos when not found
// within the bounds.
std::size_t FindBounded(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
  const std::size_t last = hay.size() - needle.size();
  const std::size_t prefix = std::min(needle.size(), kPrefixCompare);
  int candidates = kSearchCandidates, full = kFullCompares;
  std::size_t at = from;
  while (at <= last && candidates-- > 0) {
    const void* hit = std::memchr(hay.data() + at, needle[0], last - at + 1);
    if (!hit) return std::string_view::npos;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data());
    if (std::memcmp(hay.data() + at, needle.data(), prefix) == 0) {
      if (std::memcmp(hay.data() + at, needle.data(), needle.size()) == 0) return at;
      if (--full == 0) return std::string_view::npos;
    }
    ++at;
  }
  return std::string_view::npos;
}

// Literal and zero spans for a stretch of the old region.
void AddGap(std::string_view gap, std::vector<Span>& out) {
  std::size_t at = 0;
  auto literal = [&out](std::string_view bytes) {
    if (bytes.empty()) return;
    // A literal span's length field is 32 bits.
    while (!bytes.empty()) {
      const std::size_t n = std::min<std::size_t>(bytes.size(), UINT32_MAX);
      Span s;
      s.kind = Span::Kind::Literal;
      s.bytes.assign(bytes.substr(0, n));
      s.length = n;
      out.push_back(std::move(s));
      bytes.remove_prefix(n);
    }
  };
  std::size_t literalStart = 0;
  while (at < gap.size()) {
    if (gap[at] != '\0') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < gap.size() && gap[end] == '\0') ++end;
    if (end - at >= kMinZeroRun) {
      literal(gap.substr(literalStart, at - literalStart));
      Span s;
      s.kind = Span::Kind::Zeros;
      s.length = end - at;
      out.push_back(std::move(s));
      literalStart = end;
    }
    at = end;
  }
  literal(gap.substr(literalStart));
}

}  // namespace

// ---- checksum ----

Checksum64::Checksum64(std::uint64_t seed) : state_(seed ^ kMulB) {}

void Checksum64::Mix(std::uint64_t word) { state_ = Rotl(state_ ^ (word * kMulA), 29) * kMulB; }

void Checksum64::Add(const void* data, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += length;
  while (length > 0 && pendingCount_ > 0 && pendingCount_ < 8) {
    pending_[pendingCount_++] = *p++;
    --length;
    if (pendingCount_ == 8) {
      std::uint64_t w = 0;
      for (int i = 0; i < 8; ++i) w |= std::uint64_t{pending_[i]} << (8 * i);
      Mix(w);
      pendingCount_ = 0;
    }
  }
  while (length >= 8) {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= std::uint64_t{p[i]} << (8 * i);
    Mix(w);
    p += 8;
    length -= 8;
  }
  while (length > 0) {
    pending_[pendingCount_++] = *p++;
    --length;
  }
}

std::uint64_t Checksum64::Value() const {
  std::uint64_t h = state_;
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < pendingCount_; ++i) w |= std::uint64_t{pending_[i]} << (8 * i);
  h = Rotl(h ^ ((w ^ length_) * kMulA), 29) * kMulB;
  // Final avalanche.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

std::uint64_t Checksum(std::string_view bytes, std::uint64_t seed) {
  Checksum64 c(seed);
  c.Add(bytes);
  return c.Value();
}

std::optional<std::uint64_t> Fingerprint(platform::File& file, std::uint64_t size, std::uint64_t head,
                                         std::uint64_t tail) {
  if (head > size || tail > size || head > kFingerprintHead || tail > kMaxTail) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(head + tail), '\0');
  if (head > 0 && !file.ReadAt(0, bytes.data(), static_cast<std::size_t>(head))) return std::nullopt;
  if (tail > 0 && !file.ReadAt(size - tail, bytes.data() + head, static_cast<std::size_t>(tail))) return std::nullopt;
  Checksum64 c;
  c.Add(bytes);
  PutU64(bytes, head);  // the split point counts too
  c.Add(bytes.data() + bytes.size() - 8, 8);
  return c.Value();
}

std::uint64_t Entry::OldHead() const { return std::min(oldSize, kFingerprintHead); }
std::uint64_t Entry::OldTailLength() const { return std::min<std::uint64_t>(oldSize, kMaxTail); }
std::uint64_t Entry::NewHead() const {
  const std::uint64_t unchanged = newTagLength + bodyLength;  // sizes checked when parsed or built
  return std::min(unchanged, kFingerprintHead);
}

// ---- encoding ----

std::string EncodeHeader(std::uint64_t runId) {
  std::string out(kMagic);
  PutU64(out, runId);
  PutU64(out, Checksum(out, 0));
  return out;
}

std::string EncodeEntry(std::uint64_t runId, const Entry& e) {
  std::string body;
  PutU32(body, e.seq);
  PutU32(body, static_cast<std::uint32_t>(e.path.size()));
  body += e.path;
  for (std::uint64_t v : {e.oldSize, e.oldFingerprint, e.newTagLength, e.bodyLength, e.newSize, e.newFingerprint,
                          e.oldRegionLength, e.oldRegionChecksum})
    PutU64(body, v);
  PutU32(body, static_cast<std::uint32_t>(e.oldRegion.size()));
  for (const Span& s : e.oldRegion) {
    PutU8(body, static_cast<std::uint8_t>(s.kind));
    switch (s.kind) {
      case Span::Kind::Literal:
        PutU32(body, static_cast<std::uint32_t>(s.bytes.size()));
        body += s.bytes;
        break;
      case Span::Kind::Zeros:
        PutU64(body, s.length);
        break;
      case Span::Kind::NewFile:
        PutU64(body, s.offset);
        PutU64(body, s.length);
        PutU64(body, s.checksum);
        break;
    }
  }
  PutU32(body, static_cast<std::uint32_t>(e.oldTail.size()));
  body += e.oldTail;
  return Record(runId, kEntryRecord, body);
}

std::string EncodeStamp(std::uint64_t runId, std::uint32_t seq, const Stamp& stamp) {
  std::string body;
  PutU32(body, seq);
  PutU64(body, stamp.size);
  PutU64(body, static_cast<std::uint64_t>(stamp.modifiedNs));
  return Record(runId, kStampRecord, body);
}

std::string EncodeDone(std::uint64_t runId, std::uint32_t seq, bool restored, const Stamp& stamp) {
  std::string body;
  PutU32(body, seq);
  PutU8(body, restored ? kDoneRestored : kDoneLeft);
  PutU64(body, stamp.size);
  PutU64(body, static_cast<std::uint64_t>(stamp.modifiedNs));
  return Record(runId, kDoneRecord, body);
}

std::string EncodeChanging(std::uint64_t runId, std::uint32_t seq, std::uint64_t newSize) {
  std::string body;
  PutU32(body, seq);
  PutU64(body, newSize);
  return Record(runId, kChangingRecord, body);
}

std::string EncodeWithdrawn(std::uint64_t runId, std::uint32_t seq) {
  std::string body;
  PutU32(body, seq);
  PutU8(body, kDoneWithdrawn);
  PutU64(body, 0);
  PutU64(body, 0);
  return Record(runId, kDoneRecord, body);
}

// ---- reading ----

namespace {

// The run id of a journal's header; nullopt when the header is not valid.
std::optional<std::uint64_t> ParseHeader(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  Reader header(bytes.substr(kMagic.size(), 16));
  std::uint64_t runId = 0, check = 0;
  header.U64(runId);
  header.U64(check);
  if (Checksum(bytes.substr(0, 16), 0) != check) return std::nullopt;
  return runId;
}

// A record's head: its body's length and its kind.
struct RecordHead {
  std::uint32_t length = 0;
  std::uint8_t kind = 0;
};
RecordHead ParseRecordHead(std::string_view bytes) {
  Reader head(bytes);
  RecordHead h;
  head.U32(h.length);
  head.U8(h.kind);
  return h;
}
// Whether a record of that head fits in `size` bytes from `at`.
bool RecordFits(const RecordHead& h, std::uint64_t at, std::uint64_t size) {
  return h.length <= kMaxRecordBody && size - at - kRecordHead - kRecordCheck >= h.length;
}
// The body of a whole record (head, `length` bytes of body, checksum) when
// its checksum holds for `runId`.
std::optional<std::string_view> CheckedBody(std::string_view whole, std::uint32_t length, std::uint64_t runId) {
  Reader tail(whole.substr(kRecordHead + length));
  std::uint64_t sum = 0;
  tail.U64(sum);
  if (Checksum(whole.substr(0, kRecordHead + length), runId) != sum) return std::nullopt;
  return whole.substr(kRecordHead, length);
}

// A journal's bytes, fetched front to back: from memory, or from its file
// through a window, so that the journal of a long run is never held whole.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // The `n` bytes at `offset` (offset + n <= Size()), valid until the next
  // call; nullopt when a read fails.
  virtual std::optional<std::string_view> At(std::uint64_t offset, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::optional<std::string_view> At(std::uint64_t offset, std::size_t n) override {
    return bytes_.substr(static_cast<std::size_t>(offset), n);
  }

 private:
  std::string_view bytes_;
};

class FileSource final : public ByteSource {
 public:
  FileSource(platform::File& file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::optional<std::string_view> At(std::uint64_t offset, std::size_t n) override {
    if (offset < start_ || offset - start_ > window_.size() || window_.size() - (offset - start_) < n) {
      // A record longer than the window is read whole.
      const std::uint64_t length = std::min<std::uint64_t>(std::max<std::size_t>(n, kWindow), size_ - offset);
      window_.resize(static_cast<std::size_t>(length));
      if (!window_.empty() && !file_.ReadAt(offset, window_.data(), window_.size())) return std::nullopt;
      start_ = offset;
    }
    return std::string_view(window_).substr(static_cast<std::size_t>(offset - start_), n);
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{1} << 20;
  platform::File& file_;
  std::uint64_t size_;
  std::string window_;
  std::uint64_t start_ = 0;
};

// The records of a journal; nullopt without a valid header or when a read
// fails (a journal that cannot be read is not one whose end is damaged).
// `lean` leaves out each entry's old region and tail (an undo reads them
// again from the entry's record, at its turn), and keeps where each
// entry's record lies instead.
std::optional<Contents> Parse(ByteSource& source, bool lean) {
  const std::uint64_t size = source.Size();
  if (size < kHeaderSize) return std::nullopt;
  const std::optional<std::string_view> headerBytes = source.At(0, kHeaderSize);
  if (!headerBytes) return std::nullopt;
  const std::optional<std::uint64_t> header = ParseHeader(*headerBytes);
  if (!header) return std::nullopt;
  const std::uint64_t runId = *header;

  Contents c;
  c.runId = runId;
  std::vector<Entry> entries;                     // in seq order: seq == index
  std::vector<std::uint64_t> recordAt;            // lean: where each entry's record starts
  std::vector<bool> done;
  std::map<std::uint32_t, Stamp> restoredStamps;  // seq -> stamp an undo left
  {
    // The entries are counted first, from the records' heads alone, so that
    // the vectors of a long run's entries are allocated once, not grown.
    std::size_t count = 0;
    for (std::uint64_t at = kHeaderSize; size - at >= kRecordHead + kRecordCheck;) {
      const std::optional<std::string_view> headBytes = source.At(at, kRecordHead);
      if (!headBytes) return std::nullopt;
      const RecordHead head = ParseRecordHead(*headBytes);
      if (!RecordFits(head, at, size)) break;
      count += head.kind == kEntryRecord ? 1 : 0;
      at += kRecordHead + head.length + kRecordCheck;
    }
    entries.reserve(count);
    done.reserve(count);
    if (lean) recordAt.reserve(count);
  }
  std::uint64_t at = kHeaderSize;
  while (size - at >= kRecordHead + kRecordCheck) {
    const std::optional<std::string_view> headBytes = source.At(at, kRecordHead);
    if (!headBytes) return std::nullopt;
    const auto [length, kind] = ParseRecordHead(*headBytes);
    if (!RecordFits({length, kind}, at, size)) break;
    const std::optional<std::string_view> whole = source.At(at, kRecordHead + length + kRecordCheck);
    if (!whole) return std::nullopt;
    const std::optional<std::string_view> checked = CheckedBody(*whole, length, runId);
    if (!checked) break;
    const std::string_view body = *checked;
    std::uint32_t seq = 0;
    Stamp stamp;
    if (kind == kEntryRecord) {
      std::optional<Entry> e = ParseEntry(body);
      // Entries come numbered from 0 without gaps.
      if (!e || e->seq != entries.size()) break;
      if (lean) {
        // Assigned empty by move, so that their memory goes too.
        e->oldRegion = std::vector<Span>();
        e->oldTail = std::string();
        recordAt.push_back(at);
      }
      entries.push_back(std::move(*e));
      done.push_back(false);
    } else if (kind == kStampRecord) {
      if (!ParseStamp(body, seq, stamp) || seq >= entries.size()) break;
      entries[seq].stamp = stamp;
      entries[seq].changingTo.reset();
    } else if (kind == kChangingRecord) {
      std::uint64_t announced = 0;
      if (!ParseChanging(body, seq, announced) || seq >= entries.size()) break;
      entries[seq].changingTo = announced;
    } else if (kind == kDoneRecord) {
      bool restored = false;
      if (!ParseDone(body, seq, restored, stamp) || seq >= entries.size()) break;
      done[seq] = true;
      if (restored) restoredStamps[seq] = stamp;
    } else {
      break;
    }
    at += kRecordHead + length + kRecordCheck;
  }
  c.validLength = at;

  // What an undo left on a path: for each entry, the stamp of the nearest
  // later entry of the same path that an undo restored (its file is then
  // this entry's new file again).
  std::vector<std::optional<Stamp>> restoredLater(entries.size());
  {
    std::unordered_map<std::string_view, std::optional<Stamp>> later;  // views into entries' paths
    later.reserve(entries.size());
    for (std::size_t i = entries.size(); i-- > 0;) {
      auto [it, added] = later.try_emplace(entries[i].path);
      if (!added) restoredLater[i] = it->second;
      auto r = restoredStamps.find(static_cast<std::uint32_t>(i));
      it->second = r == restoredStamps.end() ? std::nullopt : std::optional<Stamp>(r->second);
    }
  }
  // The entries an undo dealt with are dropped in place: a second vector
  // of a long run's entries would double the peak.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (done[i]) continue;
    if (kept != i) {
      entries[kept] = std::move(entries[i]);
      restoredLater[kept] = restoredLater[i];
      if (lean) recordAt[kept] = recordAt[i];
    }
    ++kept;
  }
  entries.resize(kept);
  restoredLater.resize(kept);
  if (lean) recordAt.resize(kept);
  c.pending = std::move(entries);
  c.restoredLater = std::move(restoredLater);
  c.recordAt = std::move(recordAt);
  return c;
}

}  // namespace

std::optional<Contents> ParseJournal(std::string_view bytes) {
  MemorySource source(bytes);
  return Parse(source, false);
}

namespace {

// Reads and parses the journal file at `path` through a window of its
// bytes; `file` keeps it open for the caller.
std::optional<Contents> ReadJournalFile(const std::string& path, bool lean, std::optional<platform::File>& file) {
  try {
    if (!platform::IsExistingFile(path)) return std::nullopt;
    file = platform::File::OpenRead(path);
    if (!file) return std::nullopt;
    const std::optional<std::uint64_t> size = file->Size();
    if (!size) return std::nullopt;
    FileSource source(*file, *size);
    return Parse(source, lean);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Contents> ReadJournal(const std::string& path) {
  std::optional<platform::File> file;
  return ReadJournalFile(path, false, file);
}

// ---- spans ----

std::vector<Span> SpansOf(std::string_view oldRegion, std::string_view newTag) {
  std::vector<Span> out;
  // The new tag is this program's own, in the v2.3 layout. Anything else
  // ends the walk; what was not matched is kept literally.
  std::size_t cursor = 0;  // frames keep their order: search on from the last match
  std::size_t at = id3::kHeaderSize;
  while (newTag.size() >= id3::kHeaderSize) {
    const std::optional<id3::FrameHeader> header = id3::ReadFrameHeader(newTag, at);
    if (!header) break;
    const std::uint32_t size = header->PlainSize();
    const std::size_t content = at + id3::kFrameHeaderSize;
    if (newTag[at] == '\0' || size > newTag.size() - content) break;
    at = content + size;
    if (size < kMinReferenced) continue;
    const std::string_view needle = newTag.substr(content, size);
    const std::size_t found = FindBounded(oldRegion, needle, cursor);
    if (found == std::string_view::npos) continue;
    AddGap(oldRegion.substr(cursor, found - cursor), out);
    Span s;
    s.kind = Span::Kind::NewFile;
    s.offset = content;
    s.length = size;
    s.checksum = Checksum(needle);
    out.push_back(std::move(s));
    cursor = found + size;
  }
  AddGap(oldRegion.substr(cursor), out);
  return out;
}

// ---- writing ----

Writer::Writer(std::string journalPath) : path_(std::move(journalPath)), runId_(RandomRunId()) {
  // Left by a run that was killed, or lost power, before its first entries
  // were in place: nothing refers to it.
  (void)platform::RemoveFile(path_ + ".new");
}

Writer::~Writer() { DropFresh(); }

platform::File* Writer::Current() {
  if (fresh_) return &*fresh_;
  return file_ ? &*file_ : nullptr;
}

void Writer::DropFresh() {
  if (!fresh_) return;
  fresh_.reset();
  (void)platform::RemoveFile(path_ + ".new");
  // Its entries are gone with it: the next ones start a fresh journal again.
  end_ = capacity_ = 0;
  nextSeq_ = 0;
  recent_.clear();
  awaitingSync_ = false;
}

bool Writer::Append(const std::string& record) {
  platform::File* file = Current();
  if (!file) return false;
  if (end_ + record.size() > capacity_) {
    // Zeros ahead of the records: appends then write within the file's
    // length, and their sync needs no change of the file's size.
    const std::uint64_t grown = end_ + record.size() + kJournalReserve;
    const std::string zeros(static_cast<std::size_t>(grown - capacity_), '\0');
    if (!file->WriteAt(capacity_, zeros.data(), zeros.size())) return false;
    capacity_ = grown;
  }
  if (!file->WriteAt(end_, record.data(), record.size())) return false;
  end_ += record.size();
  return true;
}

bool Writer::Record(const TagReplacement& r) {
  try {
    if (r.audioStart > r.oldSize || r.oldSize - r.audioStart > r.newSize || r.newTag.size() > r.newSize)
      return false;
    Entry e;
    e.seq = nextSeq_;
    e.path = r.path;
    e.oldSize = r.oldSize;
    const std::uint64_t rest = r.oldSize - r.audioStart;
    const std::uint64_t tail = std::min<std::uint64_t>(rest, kMaxTail);
    e.bodyLength = rest - tail;
    e.newTagLength = r.newTag.size();
    e.newSize = r.newSize;
    e.oldRegionLength = r.audioStart;

    std::string region(static_cast<std::size_t>(r.audioStart), '\0');
    if (!region.empty() && !r.oldFile.ReadAt(0, region.data(), region.size())) return false;
    e.oldRegionChecksum = Checksum(region);
    e.oldTail.assign(static_cast<std::size_t>(tail), '\0');
    if (tail > 0 && !r.oldFile.ReadAt(r.oldSize - tail, e.oldTail.data(), e.oldTail.size())) return false;
    const std::optional<std::uint64_t> oldPrint = Fingerprint(r.oldFile, r.oldSize, e.OldHead(), e.OldTailLength());
    if (!oldPrint) return false;
    e.oldFingerprint = *oldPrint;
    const std::optional<std::uint64_t> newPrint = Fingerprint(r.newFile, r.newSize, e.NewHead(), 0);
    if (!newPrint) return false;
    e.newFingerprint = *newPrint;
    e.oldRegion = SpansOf(region, r.newTag);
    region = std::string();
    const std::string record = EncodeEntry(runId_, e);

    if (synced_) {
      // A new group: the last one's replacements are over.
      Settle();
      recent_.clear();
      synced_ = false;
    }
    if (!Current()) {
      // A fresh journal, made durable with the first group's files before
      // it replaces the last run's: until then that one stays whole.
      std::optional<platform::File> f = platform::File::CreateTruncate(path_ + ".new");
      if (!f) return false;
      std::string header = EncodeHeader(runId_);
      const std::size_t used = header.size();
      header.resize(used + kJournalReserve, '\0');
      if (!f->WriteAt(0, header.data(), header.size())) {
        f.reset();
        (void)platform::RemoveFile(path_ + ".new");
        return false;
      }
      fresh_ = std::move(f);
      end_ = used;
      capacity_ = header.size();
    }
    if (!Append(record)) return false;
    recent_.push_back({nextSeq_, r.path});
    ++nextSeq_;
    awaitingSync_ = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Writer::AddToSync(platform::SyncGroup& group) {
  if (!awaitingSync_) return;
  // Appends to the journal in place change no size (see Append): its data
  // is what counts. A fresh journal is a new file.
  if (fresh_) group.Add(*fresh_);
  else if (file_) group.Add(*file_, true);
}

bool Writer::AfterSync(bool synced) {
  const bool had = awaitingSync_;
  awaitingSync_ = false;
  synced_ = true;
  if (!had) return synced;
  if (synced && fresh_) {
    if (platform::RenameFile(path_ + ".new", path_)) {
      (void)platform::SyncFolder(platform::FolderOf(path_));
      file_ = std::move(fresh_);
      fresh_.reset();
    } else {
      synced = false;
    }
  }
  if (!synced) {
    // Not one of these files will be replaced. A fresh journal goes with its
    // entries; in the journal in place they are withdrawn by Settle.
    const int cause = errno;
    DropFresh();
    errno = cause;
    return false;
  }
  unsynced_ = false;
  return true;
}

void Writer::Settle() {
  for (Recent& r : recent_) {
    if (r.replaced || r.settled) continue;
    r.settled = true;
    // Not replaced after all: the file kept its bytes, so the entry goes. If
    // this record is lost, an undo finds the file with its old bytes anyway.
    if (Append(EncodeWithdrawn(runId_, r.seq))) unsynced_ = true;
  }
}

void Writer::BeforeChange(const std::string& path, std::uint64_t newSize) {
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    if (it->path != path || !it->replaced) continue;
    try {
      // Written before the change: a kill in the middle of it must not make
      // the file look changed by someone else.
      if (Append(EncodeChanging(runId_, it->seq, newSize))) unsynced_ = true;
    } catch (const std::exception&) {
    }
    return;
  }
}

void Writer::AfterReplace(const std::string& path) {
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    if (it->path != path || it->settled) continue;
    it->replaced = true;
    try {
      std::optional<platform::File> f = platform::File::OpenRead(path);
      if (!f) return;
      const std::optional<Stamp> stamp = StampOf(*f);
      // A stamp that cannot be written leaves the entry without it; an undo
      // then recognises the file by its size and fingerprint.
      if (stamp && Append(EncodeStamp(runId_, it->seq, *stamp))) unsynced_ = true;
    } catch (const std::exception&) {
    }
    return;
  }
}

bool Writer::Finish() {
  if (awaitingSync_) {
    // Entries that were never synced: their files were not replaced.
    synced_ = true;
    awaitingSync_ = false;
    if (fresh_) DropFresh();
  }
  Settle();
  if (!file_ || !unsynced_) return true;
  unsynced_ = false;
  return file_->SyncData();
}

// ---- undo ----

std::optional<Session> Session::Open(const std::string& journalPath, const std::string& dataFolder) {
  // Lean: a long run's entries are held without their old regions and
  // tails, each read again from its record when its turn comes.
  std::optional<platform::File> reader;
  std::optional<Contents> contents = ReadJournalFile(journalPath, true, reader);
  if (!contents) return std::nullopt;
  Session s;
  s.reader_ = std::move(reader);
  s.journalPath_ = journalPath;
  s.dataFolder_ = dataFolder;
  s.contents_ = std::move(*contents);
  // What a killed undo or run left staged in the data folder.
  staging::RemoveLeftovers(dataFolder, false);
  const std::vector<Entry>& pending = s.contents_.pending;
  s.order_.reserve(pending.size());
  for (std::size_t i = pending.size(); i-- > 0;) s.order_.push_back(i);
  s.expected_ = s.contents_.restoredLater;
  // Found once here: a restore must not search the entries before it, which
  // would make an undo of a long list cost the square of its length.
  s.previousSamePath_.assign(pending.size(), kNoEntry);
  std::unordered_map<std::string_view, std::size_t> lastOf;
  lastOf.reserve(pending.size());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    auto [it, added] = lastOf.try_emplace(pending[i].path, i);
    if (!added) {
      s.previousSamePath_[i] = it->second;
      it->second = i;
    }
  }
  return s;
}

Session::~Session() = default;

const Entry& Session::At(std::size_t i) const { return contents_.pending[order_[i]]; }

Outcome Session::Check(const Entry& e, platform::File& file, const std::optional<Stamp>& expected,
                       const std::optional<std::uint64_t>& changing, Stamp& now) {
  const std::optional<Stamp> stamp = StampOf(file);
  if (!stamp) return Outcome::Failed;
  now = *stamp;
  if (now.size == e.oldSize) {
    const std::optional<std::uint64_t> print = Fingerprint(file, now.size, e.OldHead(), e.OldTailLength());
    if (!print) return Outcome::Failed;
    if (*print == e.oldFingerprint) return Outcome::AlreadyOld;
  }
  if (expected) {
    const bool midChange = changing && (now.size == *changing || now.size == expected->size) &&
                           now.modifiedNs >= expected->modifiedNs;
    if (now != *expected && !midChange) return Outcome::Changed;
  } else if (now.size != e.newSize && !(changing && now.size == *changing)) {
    return Outcome::Changed;
  }
  if (now.size < e.newTagLength + e.bodyLength) return Outcome::Changed;
  const std::optional<std::uint64_t> print = Fingerprint(file, now.size, e.NewHead(), 0);
  if (!print) return Outcome::Failed;
  return *print == e.newFingerprint ? Outcome::Restored : Outcome::Changed;
}

Outcome Session::Build(const Entry& e, platform::File& current, const std::string& target, std::size_t member,
                       std::optional<staging::StagedFile>& staged) {
  staged = staging::StagedFile::Create(dataFolder_, target, member);
  if (!staged) return Outcome::Failed;
  platform::File& temp = staged->File();
  Checksum64 region;
  for (const Span& s : e.oldRegion) {
    if (s.kind == Span::Kind::Literal) {
      region.Add(s.bytes);
      if (!temp.Append(s.bytes.data(), s.bytes.size())) return Outcome::Failed;
    } else if (s.kind == Span::Kind::Zeros) {
      const std::string zeros(static_cast<std::size_t>(std::min<std::uint64_t>(s.length, kZeroChunk)), '\0');
      for (std::uint64_t left = s.length; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        region.Add(zeros.data(), n);
        if (!temp.Append(zeros.data(), n)) return Outcome::Failed;
        left -= n;
      }
    } else {
      std::string bytes(static_cast<std::size_t>(s.length), '\0');
      if (!current.ReadAt(s.offset, bytes.data(), bytes.size())) return Outcome::Failed;
      // The new file's bytes are not what the run wrote there.
      if (Checksum(bytes) != s.checksum) return Outcome::Changed;
      region.Add(bytes);
      if (!temp.Append(bytes.data(), bytes.size())) return Outcome::Failed;
    }
  }
  if (region.Value() != e.oldRegionChecksum) return Outcome::Changed;
  if (!platform::CopyRange(current, e.newTagLength, e.bodyLength, temp)) return Outcome::Failed;
  if (!temp.Append(e.oldTail.data(), e.oldTail.size())) return Outcome::Failed;
  // The file keeps its permission bits and owner, as durable as its bytes.
  if (!staged->TakeModeOf(current)) return Outcome::Failed;
  // The rebuilt file must be the old one before it replaces anything.
  const std::optional<std::uint64_t> size = temp.Size();
  if (!size) return Outcome::Failed;
  if (*size != e.oldSize) return Outcome::Changed;
  const std::optional<std::uint64_t> print = Fingerprint(temp, *size, e.OldHead(), e.OldTailLength());
  if (!print) return Outcome::Failed;
  if (*print != e.oldFingerprint) return Outcome::Changed;
  return Outcome::Restored;
}

std::optional<Outcome> Session::Stage(std::size_t i) {
  const std::size_t index = order_.at(i);
  const Entry& e = contents_.pending[index];
  Outcome outcome = Outcome::Failed;
  Stamp left;
  try {
    const std::optional<std::string> target =
        platform::IsExistingFile(e.path) ? platform::ResolvePath(e.path) : std::nullopt;
    std::optional<platform::File> current = target ? platform::File::OpenRead(*target) : std::nullopt;
    if (!current) {
      outcome = platform::IsExistingFile(e.path) ? Outcome::Failed : Outcome::Vanished;
    } else if (staged_.size() >= staging::kMaxMembers || IsStaged(e.path)) {
      // The caller must commit first; nothing is touched.
      outcome = Outcome::Failed;
    } else {
      // An undo of a later write of the same path left the file as this
      // write did; otherwise the file is as this write's stamps say.
      const bool own = !expected_[index];
      const std::optional<Stamp> expected = own ? e.stamp : expected_[index];
      Stamp now;
      outcome = Check(e, *current, expected, own ? e.changingTo : std::nullopt, now);
      left = now;
      if (outcome == Outcome::Restored) {
        std::optional<staging::StagedFile> staged;
        const std::optional<Entry> whole = WholeEntry(index);
        outcome = whole ? Build(*whole, *current, *target, staged_.size(), staged) : Outcome::Failed;
        if (outcome == Outcome::Restored) {
          staged_.push_back({i, index, std::move(*staged)});
          return std::nullopt;
        }
      }
    }
  } catch (const std::exception&) {
    outcome = Outcome::Failed;
  }
  Record(index, outcome, left);
  return outcome;
}

std::optional<Entry> Session::WholeEntry(std::size_t index) {
  const Entry& lean = contents_.pending[index];
  if (!reader_ || index >= contents_.recordAt.size()) return std::nullopt;
  const std::uint64_t at = contents_.recordAt[index];
  char headBytes[kRecordHead];
  if (!reader_->ReadAt(at, headBytes, sizeof headBytes)) return std::nullopt;
  const auto [length, kind] = ParseRecordHead(std::string_view(headBytes, sizeof headBytes));
  // A head changed since Open must not make this read more than the file has.
  const std::optional<std::uint64_t> size = reader_->Size();
  if (kind != kEntryRecord || !size || *size < at + kRecordHead + kRecordCheck ||
      !RecordFits({length, kind}, at, *size))
    return std::nullopt;
  std::string record(kRecordHead + length + kRecordCheck, '\0');
  if (!reader_->ReadAt(at, record.data(), record.size())) return std::nullopt;
  const std::optional<std::string_view> body = CheckedBody(record, length, contents_.runId);
  if (!body) return std::nullopt;
  std::optional<Entry> whole = ParseEntry(*body);
  // The record read when the session opened, and no other.
  if (!whole || whole->seq != lean.seq || whole->path != lean.path) return std::nullopt;
  whole->stamp = lean.stamp;
  whole->changingTo = lean.changingTo;
  return whole;
}

bool Session::IsStaged(const std::string& path) const {
  return std::any_of(staged_.begin(), staged_.end(),
                     [&](const StagedRestore& s) { return contents_.pending[s.index].path == path; });
}

std::vector<std::pair<std::size_t, Outcome>> Session::Commit() {
  std::vector<std::pair<std::size_t, Outcome>> committed;
  if (staged_.empty()) return committed;
  // The staged files go with this vector, whatever happens below: a file
  // not renamed leaves no temporary file behind.
  std::vector<StagedRestore> group = std::move(staged_);
  staged_.clear();
  std::vector<Outcome> outcomes(group.size(), Outcome::Failed);
  try {
    // Not one file is renamed before all of them are durable.
    platform::SyncGroup sync;
    for (StagedRestore& s : group) sync.Add(s.file.File());
    if (sync.Sync()) {
      std::vector<std::string> folders;
      for (std::size_t k = 0; k < group.size(); ++k) {
        if (!group[k].file.Replace()) continue;
        outcomes[k] = Outcome::Restored;
        const std::string folder = platform::FolderOf(group[k].file.Target());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
      }
      // An undo records a file as restored only once its rename is
      // durable: a done record that outlived a lost rename would leave the
      // run's bytes in place for good.
      for (const std::string& folder : folders) (void)platform::SyncFolder(folder);
    }
  } catch (const std::exception&) {
    // Memory ran out: files already renamed are restored all the same.
  }
  for (std::size_t k = 0; k < group.size(); ++k) {
    Stamp left;
    if (outcomes[k] == Outcome::Restored) {
      std::optional<platform::File> after = platform::File::OpenRead(group[k].file.Target());
      const std::optional<Stamp> stamp = after ? StampOf(*after) : std::nullopt;
      left = stamp.value_or(Stamp{});
    }
    Record(group[k].index, outcomes[k], left);
    committed.emplace_back(group[k].i, outcomes[k]);
  }
  return committed;
}

Outcome Session::Restore(std::size_t i) {
  if (const std::optional<Outcome> now = Stage(i)) return *now;
  for (const auto& [staged, outcome] : Commit())
    if (staged == i) return outcome;
  return Outcome::Failed;
}

void Session::Record(std::size_t index, Outcome outcome, const Stamp& left) {
  if (outcome == Outcome::Failed) return;
  const Entry& e = contents_.pending[index];
  const bool restored = outcome == Outcome::Restored || outcome == Outcome::AlreadyOld;
  // An earlier write of the same path finds its new file again, with the
  // stamp this restore left.
  if (restored) {
    if (const std::size_t j = previousSamePath_[index]; j != kNoEntry) expected_[j] = left;
  }
  try {
    if (!journal_) {
      journal_ = platform::File::OpenReadWrite(journalPath_);
      // Records go right after the last valid one; a damaged end is cut.
      if (journal_ && !journal_->Truncate(contents_.validLength)) journal_.reset();
      end_ = contents_.validLength;
    }
    if (journal_) {
      const std::string record = EncodeDone(contents_.runId, e.seq, restored, left);
      if (journal_->WriteAt(end_, record.data(), record.size())) {
        end_ += record.size();
        ++doneRecorded_;
      }
    }
  } catch (const std::exception&) {
  }
}

bool Session::JournalIsThisRun() const {
  try {
    std::optional<platform::File> file = platform::File::OpenRead(journalPath_);
    if (!file) return false;
    std::string header(kHeaderSize, '\0');
    if (!file->ReadAt(0, header.data(), header.size())) return false;
    return ParseHeader(header) == contents_.runId;
  } catch (const std::exception&) {
    return false;
  }
}

bool Session::Finish() {
  if (finished_) return false;
  finished_ = true;
  // Entries staged and never committed keep their files as they are.
  staged_.clear();
  // Entries not reached, and those that failed, have no done record. The
  // journal goes only when it is still this run's (no run replaced it
  // meanwhile) and every entry's done record was written: its header is
  // read again rather than the whole journal, which a long run makes large.
  const bool nothingLeft = doneRecorded_ == contents_.pending.size() && JournalIsThisRun();
  if (nothingLeft) {
    journal_.reset();
    if (platform::RemoveFile(journalPath_)) {
      (void)platform::SyncFolder(platform::FolderOf(journalPath_));
      return true;
    }
    return false;
  }
  if (journal_) (void)journal_->Sync();
  return false;
}

}  // namespace undo
