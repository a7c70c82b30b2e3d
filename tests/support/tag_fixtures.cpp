/*
 * Builds ID3 fixture bytes from parts that are joined into whole test files: hex text, frames with
 * plain or syncsafe sizes, tag headers, padded tags, ID3v1 blocks and seeded noise. ScriptedFaults
 * hooks the file layer for its lifetime and logs every step it sees. It returns an error for the
 * step picked by overall index, or by kind and count.
 */
#include "support/tag_fixtures.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace test_support {

std::string Hex(std::string_view pairs) {
  std::string bytes;
  int high = -1;
  // Digits are taken as nibbles, high nibble first, and spaces are skipped anywhere, even inside a
  // pair: "4 9" gives the same byte as "49".
  for (const char c : pairs) {
    if (c == ' ') continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  std::string text;
  char pair[4];
  for (const char c : bytes) {
    // Two digits and the terminator fill the 4-byte buffer.
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
    if (!text.empty()) text += ' ';
    text += pair;
  }
  return text;
}

namespace {
// Ten header bytes come first: the id as given, a four-byte size and two flag bytes. The content
// follows them.
std::string FrameWithSize(std::string_view id, std::string_view content, std::string size, std::uint8_t flags0,
                          std::uint8_t flags1) {
  std::string frame(id);
  frame += size;
  frame += static_cast<char>(flags0);
  frame += static_cast<char>(flags1);
  frame += content;
  return frame;
}

std::string BigEndian(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// Seven bits per byte with the top bit clear: 300 gives 00 00 02 2C. Bits above the 28th are
// dropped.
std::string Syncsafe(std::uint32_t n) {
  return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
          static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)};
}
}  // namespace

std::string Frame(std::string_view id, std::string_view content, std::uint8_t flags0, std::uint8_t flags1) {
  return FrameWithSize(id, content, BigEndian(static_cast<std::uint32_t>(content.size())), flags0, flags1);
}

std::string FrameV4(std::string_view id, std::string_view content, std::uint8_t flags0, std::uint8_t flags1) {
  return FrameWithSize(id, content, Syncsafe(static_cast<std::uint32_t>(content.size())), flags0, flags1);
}

std::string Header(std::uint32_t tagSize, std::uint8_t version, std::uint8_t flags) {
  std::string header = "ID3";
  header += static_cast<char>(version);
  header += '\0';
  header += static_cast<char>(flags);
  header += Syncsafe(tagSize);
  return header;
}

std::string Tag(const std::string& frames, std::size_t padding, std::uint8_t version) {
  // The header's size counts the frames and the padding but not its own 10 bytes.
  return Header(static_cast<std::uint32_t>(frames.size() + padding), version) + frames + std::string(padding, '\0');
}

std::string V1Block(char fill, std::uint8_t genre) {
  // 3 + 124 + 1 bytes make the 128 of a block.
  return "TAG" + std::string(124, fill) + std::string(1, static_cast<char>(genre));
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

ScriptedFaults::ScriptedFaults() { previous_ = platform::SetFaultHook(this); }

// Puts back the hook that was there before, so nested instances restore the outer one when they
// are destroyed in reverse order.
ScriptedFaults::~ScriptedFaults() { platform::SetFaultHook(previous_); }

int ScriptedFaults::Check(platform::FileStep step, std::string_view path) {
  // The step is logged first, so seen_.size() is this step's 1-based index for the FailNth rule.
  seen_.push_back({step, std::string(path)});
  int error = 0;
  // The kind rule counts only steps of the chosen kind and fires on an exact count, so only that
  // one occurrence fails.
  if (failStep_ && *failStep_ == step && ++occurrences_ == failOccurrence_) error = stepError_;
  // This is checked second, so the index rule's error wins when both rules pick the same step.
  if (failNth_ != 0 && seen_.size() == failNth_) error = nthError_;
  if (error != 0) failed_ = seen_.back();
  return error;
}

const char* StepName(platform::FileStep step) {
  using platform::FileStep;
  switch (step) {
    case FileStep::OpenRead: return "OpenRead";
    case FileStep::OpenWrite: return "OpenWrite";
    case FileStep::Create: return "Create";
    case FileStep::Read: return "Read";
    case FileStep::Write: return "Write";
    case FileStep::Size: return "Size";
    case FileStep::Sync: return "Sync";
    case FileStep::SyncFileSystem: return "SyncFileSystem";
    case FileStep::Writeback: return "Writeback";
    case FileStep::SetMode: return "SetMode";
    case FileStep::Truncate: return "Truncate";
    case FileStep::Close: return "Close";
    case FileStep::Copy: return "Copy";
    case FileStep::Rename: return "Rename";
    case FileStep::Remove: return "Remove";
    case FileStep::SyncFolder: return "SyncFolder";
    case FileStep::Resolve: return "Resolve";
  }
  // Reached only for a value outside the listed steps.
  return "?";
}

}  // namespace test_support
