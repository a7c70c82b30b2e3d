#include "platform/ini_file.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr char kNewLine[] = "\n";
constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr char kKeySeparator = '=';
constexpr char kCommentStart = ';';
// Settings files are a few kilobytes; anything far larger is not one of ours
// and is refused rather than pulled into memory.
constexpr std::uint64_t kMaxFileSize = 64u * 1024u * 1024u;
// As many links as the kernel follows before it gives up on a loop.
constexpr int kMaxLinkHops = 40;
// A temporary file is named after its file: the file's name, this mark and
// kTemporaryDigits random hex digits, one name per save, so that two
// programs saving one file at the same moment never write into one
// temporary file.
constexpr char kTemporaryMark[] = ".tmp";
constexpr std::size_t kTemporaryDigits = 12;
constexpr char kHexDigits[] = "0123456789abcdef";

// A stray CR (a CRLF file's last line without LF) counts as a blank too.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view s) {
  return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

// One line of the text. `text` is the line without its end; `end` is the
// line end as found ("\n", "\r\n" or "" for a last line without one), kept
// so that untouched lines are written back exactly.
struct Line {
  std::string text;
  std::string end;
};

// Sets a line end by appending rather than by assigning a literal: GCC 12
// at -O3 inlines the assignment into std::string's replace and then reports
// a false -Wrestrict (GCC bug 105329) on the copy inside it.
void SetEnd(std::string& end, std::string_view value) {
  end.clear();
  end.append(value.data(), value.size());
}

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t nl = content.find('\n', start);
    Line line;
    if (nl == std::string::npos) {
      line.text = content.substr(start);
      start = content.size();
    } else {
      line.text = content.substr(start, nl - start);
      SetEnd(line.end, kNewLine);
      start = nl + 1;
    }
    if (!line.text.empty() && line.text.back() == '\r' && !line.end.empty()) {
      line.text.pop_back();
      SetEnd(line.end, "\r\n");
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The name of a section line, or nullopt when `text` opens no section.
std::optional<std::string_view> SectionName(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() != kSectionOpen) return std::nullopt;
  t.remove_prefix(1);
  std::size_t close = t.find(kSectionClose);
  if (close != std::string_view::npos) t = t.substr(0, close);
  return Trim(t);
}

// Position of the "=" of a key line, or npos for a line that holds no key.
std::size_t KeySeparator(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() == kCommentStart || t.front() == kSectionOpen) {
    return std::string_view::npos;
  }
  return text.find(kKeySeparator);
}

bool IsKeyLine(std::string_view text, std::string_view key) {
  std::size_t sep = KeySeparator(text);
  return sep != std::string_view::npos && EqualIgnoringCase(Trim(text.substr(0, sep)), key);
}

// Where a section and its key stand in the lines; indexes are npos when
// missing. `last_filled` is the last non-blank line of the section (its
// header when it holds nothing else).
struct Location {
  std::size_t section = std::string::npos;
  std::size_t key = std::string::npos;
  std::size_t last_filled = std::string::npos;
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location loc;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::optional<std::string_view> name = SectionName(lines[i].text);
    if (name) {
      if (loc.section != std::string::npos) break;  // the next section begins
      if (EqualIgnoringCase(*name, section)) loc.section = loc.last_filled = i;
      continue;
    }
    if (loc.section == std::string::npos) continue;
    if (!Trim(lines[i].text).empty()) loc.last_filled = i;
    if (loc.key == std::string::npos && IsKeyLine(lines[i].text, key)) loc.key = i;
  }
  return loc;
}

std::string Unquote(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool ValidNames(std::string_view section, std::string_view key, std::string_view value) {
  if (section.empty() || key.empty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(kSectionClose) != std::string_view::npos) return false;
  if (key.find(kKeySeparator) != std::string_view::npos) return false;
  return key.front() != kSectionOpen && key.front() != kCommentStart;
}

bool ValidPath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

// The file a chain of links ends at, also when that file does not exist
// yet; std::nullopt for a loop or a link that cannot be read.
std::optional<fs::path> FinalTarget(const std::string& path) {
  std::error_code ec;
  fs::path target(path);
  for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
    if (hops == kMaxLinkHops) return std::nullopt;
    fs::path next = fs::read_symlink(target, ec);
    if (ec) return std::nullopt;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

std::string TemporaryPathFor(const std::string& target) {
  static std::mt19937_64 generator{std::random_device{}()};
  std::string path = target;
  path += kTemporaryMark;
  std::uint64_t bits = generator();
  for (std::size_t i = 0; i < kTemporaryDigits; ++i, bits >>= 4) path += kHexDigits[bits & 0xF];
  return path;
}

bool IsTemporaryNameOf(std::string_view name, std::string_view fileName) {
  const std::size_t digits = fileName.size() + std::string_view(kTemporaryMark).size();
  if (name.size() != digits + kTemporaryDigits || name.substr(0, fileName.size()) != fileName ||
      name.substr(fileName.size(), digits - fileName.size()) != kTemporaryMark)
    return false;
  return name.substr(digits).find_first_not_of(kHexDigits) == std::string_view::npos;
}

// Removes the temporary files that interrupted saves of `target` left
// beside it (and earlier versions, which named them the same way). One that
// belongs to a save still running elsewhere only makes that save fail: its
// rename finds nothing, and its file keeps the text it had. A link under
// such a name is none of ours and stays.
void RemoveLeftTemporaries(const fs::path& target) {
  const std::string fileName = target.filename().string();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsTemporaryNameOf(it->path().filename().string(), fileName)) continue;
    std::error_code typeError;
    if (it->symlink_status(typeError).type() == fs::file_type::regular) (void)RemoveFile(it->path().string());
  }
}

// Puts `text` at `target` through a synced temporary file and a rename, then
// syncs the folder, whose entry the rename changed. `original` is the file
// being replaced, if any, whose permission bits and owner the new one takes.
bool ReplaceWithText(const std::string& target, const std::string& text, File* original) {
  RemoveLeftTemporaries(target);
  const std::string temporary = TemporaryPathFor(target);
  bool placed = false;
  {
    std::optional<File> out = File::CreateTruncate(temporary);
    if (!out) return false;
    placed = out->Append(text.data(), text.size()) && (original == nullptr || out->CopyModeAndOwnerFrom(*original)) &&
             out->Sync() && out->Close() && RenameFile(temporary, target);
  }
  if (!placed) {
    (void)RemoveFile(temporary);  // should this fail, the next save removes it
    return false;
  }
  return SyncFolder(FolderOf(target));
}

}  // namespace

IniDocument::IniDocument(std::string_view text) : text_(text) {}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  if (key.empty()) return std::nullopt;
  const std::vector<Line> lines = SplitLines(text_);
  const Location loc = Find(lines, section, key);
  if (loc.key == std::string::npos) return std::nullopt;
  const std::string& text = lines[loc.key].text;
  return Unquote(std::string_view(text).substr(text.find(kKeySeparator) + 1));
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (!ValidNames(section, key, value)) return false;

  std::vector<Line> lines = SplitLines(text_);
  const Location loc = Find(lines, section, key);
  if (loc.key != std::string::npos) {
    Line& line = lines[loc.key];
    line.text.resize(line.text.find(kKeySeparator) + 1);
    line.text.append(value);
  } else if (loc.section != std::string::npos) {
    Line& previous = lines[loc.last_filled];
    if (previous.end.empty()) SetEnd(previous.end, kNewLine);
    Line added{std::string(key) + kKeySeparator + std::string(value), kNewLine};
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(loc.last_filled + 1), std::move(added));
  } else {
    if (!lines.empty() && lines.back().end.empty()) SetEnd(lines.back().end, kNewLine);
    lines.push_back({kSectionOpen + std::string(section) + kSectionClose, kNewLine});
    lines.push_back({std::string(key) + kKeySeparator + std::string(value), kNewLine});
  }

  std::string updated;
  updated.reserve(text_.size() + section.size() + key.size() + value.size() + 8);
  for (const Line& line : lines) {
    updated += line.text;
    updated += line.end;
  }
  if (updated != text_) {
    text_ = std::move(updated);
    changed_ = true;
  }
  return true;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::optional<IniDocument> IniFile::Load() const {
  if (!ValidPath(path_)) return std::nullopt;
  std::error_code ec;
  const fs::file_status st = fs::status(path_, ec);
  if (st.type() == fs::file_type::not_found) return IniDocument();
  if (ec || !fs::is_regular_file(st)) return std::nullopt;
  std::optional<File> file = File::OpenRead(path_);
  if (!file) return errno == ENOENT ? std::optional<IniDocument>(IniDocument()) : std::nullopt;
  const std::optional<std::uint64_t> size = file->Size();
  if (!size || *size > kMaxFileSize) return std::nullopt;
  std::string text(static_cast<std::size_t>(*size), '\0');
  if (!text.empty() && !file->ReadAt(0, text.data(), text.size())) return std::nullopt;
  return IniDocument(text);
}

bool IniFile::Save(const IniDocument& document) const {
  if (!ValidPath(path_)) return false;
  const std::optional<fs::path> resolved = FinalTarget(path_);
  if (!resolved) return false;
  const std::string target = resolved->string();
  std::error_code ec;
  const fs::file_status st = fs::status(target, ec);
  if (st.type() == fs::file_type::not_found) return ReplaceWithText(target, document.Text(), nullptr);
  if (ec || !fs::is_regular_file(st)) return false;
  // A file we may not write stays as it is, even though the folder would
  // let us rename a new one over it.
  std::optional<File> original = File::OpenReadWrite(target);
  if (!original) return false;
  if (!document.Changed()) {
    // Nothing to write; what interrupted saves left goes all the same.
    RemoveLeftTemporaries(target);
    return true;
  }
  return ReplaceWithText(target, document.Text(), &*original);
}

std::optional<std::string> IniFile::ReadValue(std::string_view section, std::string_view key) const {
  const std::optional<IniDocument> document = Load();
  if (!document) return std::nullopt;
  return document->Value(section, key);
}

bool IniFile::WriteValue(std::string_view section, std::string_view key, std::string_view value) const {
  std::optional<IniDocument> document = Load();
  return document && document->SetValue(section, key, value) && Save(*document);
}

}  // namespace platform
