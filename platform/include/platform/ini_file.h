// Profile (INI) files: read whole, changed key by key in memory, written
// back whole in one atomic replacement.
//
// The text: a line "[name]" opens a section, lines "key=value" follow it.
// Both LF and CRLF line ends are read.
//
// Lookup: section and key names are compared ignoring ASCII letter case and
// without the blanks (spaces, tabs) around them. When a name stands more than
// once, the first section and, inside it, the first key of that name count.
// Lines before the first section, lines without "=" and lines whose first
// non-blank character is ";" belong to no key.
//
// Failures are results; nothing here throws but an allocation that fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text of one INI file, held in memory.
class IniDocument {
 public:
  // An empty text: what a missing file reads as.
  IniDocument() = default;
  explicit IniDocument(std::string_view text);

  // The value of `key` in `section`: the text after the first "=" of the key's
  // line without the blanks around it and without one pair of enclosing
  // quotes (both ' or both "), byte for byte and whole: the bytes are not
  // decoded, and how long a value the caller keeps is the caller's choice.
  // std::nullopt when there is no such key; a key present with an empty
  // value gives "".
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Sets `key` of `section` to `value`, adding the section and the key as
  // needed:
  // - an existing key keeps its line; only the text after its "=" changes
  //   (its line end, LF or CRLF, is kept);
  // - a missing key is added as "key=value" after the last non-blank line of
  //   its section, so blank lines before the next section stay where they are;
  // - a missing section is added as "[section]" at the end of the text;
  // - every other line stays byte for byte as it was; new lines end with LF.
  // Returns false, changing nothing, when a name or the value cannot be
  // stored on one line (section or key empty, section holding "]", key
  // holding "=" or starting with "[" or ";", any of the three holding CR or
  // LF).
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);

  // True once a SetValue has changed the text.
  bool Changed() const { return changed_; }

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  bool changed_ = false;
};

// One INI file on disk. Every call reads or writes the file anew: nothing is
// cached, so another writer's change is seen by the next call.
class IniFile {
 public:
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  // The file's whole text. An empty document when the file does not exist;
  // std::nullopt when it exists but cannot be read (not a regular file, a
  // read error, far too large to be a profile file).
  std::optional<IniDocument> Load() const;

  // Makes the file hold `document`'s text. The text goes to a temporary file
  // beside the file, which is synced and then renamed over it, and the
  // folder is synced after the rename: at every moment, a power loss
  // included, the file is whole, its old text or the new one. The temporary
  // file is named the file's name + ".tmp" + 12 random hex digits; those
  // that crashed or failed saves left are removed by the next save, also
  // when it has nothing to write.
  // A file reached through a symbolic link is replaced at the link's target;
  // the replaced file keeps its permission bits (a new file is private to
  // its owner). An existing file that `document` leaves unchanged (no
  // SetValue changed it) is not written.
  // Returns false when the folder is missing, the file exists but cannot be
  // opened for writing or is no regular file, or a step of the replacement
  // fails; the file then holds its old text, except after a failed sync of
  // the folder, which comes after the rename: the file then holds the new
  // text, which a power loss may still turn back into the old one.
  bool Save(const IniDocument& document) const;

  // One value: Load, then IniDocument::Value; std::nullopt also when the file
  // cannot be read.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;

  // One value: Load, IniDocument::SetValue, Save. False, leaving the file as
  // it was, when any of them fails.
  bool WriteValue(std::string_view section, std::string_view key, std::string_view value) const;

 private:
  std::string path_;
};

}  // namespace platform
