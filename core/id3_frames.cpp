/*
 * Reads ID3v2 frame lists out of tag bytes and turns v2.4 frames into their v2.3 form. WalkFrames
 * steps through the frame area of a v2.2, v2.3 or v2.4 tag and collects T_Frame_Mp3 records: v2.2
 * ids and pictures are mapped to v2.3, and v2.4 unsynchronisation and data-length fields are
 * undone. ConvertV24ToV23 then takes such v2.4 frames and drops those with no v2.3 form. It
 * rewrites the date frames, merges the people frames into one IPLS, and re-encodes text through a
 * per-frame field layout (TextLayout, ParseText, RenderText). It converts chapter frames by
 * walking and converting their embedded frames in turn. Whenever a frame's content changes,
 * UpdateSize must be called so FrameSize matches it before AppendFrame writes the frame out.
 */
#include "core/id3_frames.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/id3_layout.h"
#include "core/text_codec.h"

namespace id3 {

namespace {

using id3text::Encoding;

// A v2.2 id has three letters; v2.3 and v2.4 ids have four (kFrameIdSize).
constexpr std::size_t kV22IdSize = 3;
constexpr std::size_t kV22HeaderSize = 6;  // id, 3-byte size, no flags
// When the bytes where an id should start are not a well-formed id, the walk moves on by this many
// bytes and tries again, rather than giving up on the rest of the tag.
constexpr std::size_t kDamageStep = 4;
// Bits of the v2.4 format-flags byte (FrameFlags[1]); a data length indicator takes
// kDataLengthSize bytes at the front of the content.
constexpr std::uint8_t kV4Unsynchronised = 0x02;
constexpr std::uint8_t kV4DataLength = 0x01;
constexpr std::size_t kDataLengthSize = 4;

// v2.2 kinds and their v2.3 ids. Kinds missing here (CRM, LNK and the
// unknown) have no faithful v2.3 form.
constexpr std::pair<std::string_view, std::string_view> kV22Ids[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"GP1", "GRP1"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"MVI", "MVIN"},
    {"MVN", "MVNM"}, {"PCS", "PCST"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"},
    {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
    {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
    {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
};

// v2.2 picture: encoding, a 3-letter image format, then as in v2.3.
constexpr std::size_t kV22FormatSize = 3;
// A format not listed here is kept as its three letters in the MIME field, e.g. "GIF" stays "GIF".
constexpr std::pair<std::string_view, std::string_view> kV22ImageTypes[] = {{"JPG", "image/jpeg"},
                                                                            {"PNG", "image/png"}};

// Frames that exist only in v2.4 and have no v2.3 form.
constexpr std::string_view kV24Only[] = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN", "TDEN", "TDRL",
                                         "TDTG", "TMOO", "TPRO", "TSOA", "TSOP", "TSOT", "TSST"};

// Rebuilds a v2.2 PIC body as an APIC body: the encoding byte, then a MIME string with its
// terminator in place of the 3-letter format, then the picture type, description and data
// unchanged.
std::optional<std::string> PictureFromV22(std::string_view content) {
  // Shorter than the encoding byte plus the format means there is nothing to convert, so the
  // caller drops the frame.
  if (content.size() < 1 + kV22FormatSize) return std::nullopt;
  const std::string_view format = content.substr(1, kV22FormatSize);
  std::string mime(format);
  for (const auto& [type, name] : kV22ImageTypes) {
    if (format == type) mime = name;
  }
  std::string out(content.substr(0, 1));
  out += mime;
  out += '\0';
  out += content.substr(1 + kV22FormatSize);
  return out;
}

// ---- the fields of frames that carry text, for re-encoding -------------

enum class Field {
  // Fixed fields of 1, 3 or 8 bytes are copied as they stand, e.g. a language code.
  Fixed1,
  Fixed3,
  Fixed8,
  Latin1Term,   // ISO-8859-1 string with its terminator, whatever the encoding byte
  TextTerm,     // one string in the frame's encoding, with its terminator
  TextValues,   // strings to the end; several are joined with "/"
  TextStrings,  // strings to the end, kept apart (involved people)
  SyncedText,   // to the end: pairs of a string and a 4-byte time stamp
  Rest,         // bytes to the end, as they stand
};

// The layout of the frames whose first byte is a text encoding.
std::optional<std::vector<Field>> TextLayout(std::string_view id) {
  using F = Field;
  // TXXX must be tested before the general rule below, which would otherwise take it as a plain
  // text frame.
  if (id == "TXXX") return std::vector<F>{F::TextTerm, F::TextValues};
  if (!id.empty() && id[0] == 'T') return std::vector<F>{F::TextValues};
  if (id == "WXXX") return std::vector<F>{F::TextTerm, F::Rest};
  if (id == "COMM" || id == "USLT") return std::vector<F>{F::Fixed3, F::TextTerm, F::TextValues};
  if (id == "APIC") return std::vector<F>{F::Latin1Term, F::Fixed1, F::TextTerm, F::Rest};
  if (id == "GEOB") return std::vector<F>{F::Latin1Term, F::TextTerm, F::TextTerm, F::Rest};
  if (id == "USER") return std::vector<F>{F::Fixed3, F::TextValues};
  if (id == "IPLS" || id == "TIPL" || id == "TMCL") return std::vector<F>{F::TextStrings};
  if (id == "SYLT") return std::vector<F>{F::Fixed3, F::Fixed1, F::Fixed1, F::TextTerm, F::SyncedText};
  if (id == "COMR") {
    return std::vector<F>{F::Latin1Term, F::Fixed8, F::Latin1Term, F::Fixed1,
                          F::TextTerm,   F::TextTerm, F::Latin1Term, F::Rest};
  }
  if (id == "OWNE") return std::vector<F>{F::Latin1Term, F::Fixed8, F::TextValues};
  return std::nullopt;
}

// One parsed field: bytes kept as they stand, or decoded strings.
struct Part {
  Field kind;
  std::string bytes;                 // Fixed*, Latin1Term (without terminator), Rest
  std::vector<std::string> strings;  // text fields, decoded
  std::vector<std::string> stamps;   // SyncedText: the time stamp after each string
};

// Splits a frame body (encoding byte first) into one Part per layout entry; any field that runs
// past the end or lacks its terminator makes the whole parse fail with nullopt.
std::optional<std::vector<Part>> ParseText(std::string_view content, const std::vector<Field>& layout) {
  // Only a known encoding byte is accepted, since every text field below is decoded with it.
  if (content.empty() || !id3text::IsEncoding(static_cast<std::uint8_t>(content[0]))) return std::nullopt;
  const auto encoding = static_cast<Encoding>(content[0]);
  std::string_view rest = content.substr(1);
  std::vector<Part> parts;
  for (const Field kind : layout) {
    Part part{kind, {}, {}, {}};
    switch (kind) {
      case Field::Fixed1:
      case Field::Fixed3:
      case Field::Fixed8: {
        // e.g. for COMM, Fixed3 takes the 3-byte language code.
        const std::size_t n = kind == Field::Fixed1 ? 1 : kind == Field::Fixed3 ? 3 : 8;
        if (rest.size() < n) return std::nullopt;
        part.bytes = rest.substr(0, n);
        rest.remove_prefix(n);
        break;
      }
      case Field::Latin1Term: {
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        part.bytes = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        break;
      }
      case Field::TextTerm: {
        // DecodeFirst decodes up to the terminator and moves `rest` past it; the terminator is
        // checked first so a missing one fails the parse.
        if (id3text::FindTerminator(encoding, rest) == std::string_view::npos) return std::nullopt;
        part.strings.push_back(id3text::DecodeFirst(encoding, rest, &rest));
        break;
      }
      case Field::TextValues:
      case Field::TextStrings:
        // These fields take all remaining bytes, so any field after them in a layout would be
        // empty.
        part.strings = id3text::DecodeAll(encoding, rest);
        rest = {};
        break;
      case Field::SyncedText:
        while (!rest.empty()) {
          if (id3text::FindTerminator(encoding, rest) == std::string_view::npos) return std::nullopt;
          part.strings.push_back(id3text::DecodeFirst(encoding, rest, &rest));
          // Every synced string must be followed by its 4-byte stamp; a string without one fails
          // the parse.
          if (rest.size() < 4) return std::nullopt;
          part.stamps.emplace_back(rest.substr(0, 4));
          rest.remove_prefix(4);
        }
        break;
      case Field::Rest:
        part.bytes = rest;
        rest = {};
        break;
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

// Writes parts back as a frame body. A single encoding is chosen for the whole frame: ISO-8859-1
// when every decoded string fits it, UTF-16 otherwise. So one string with a character outside
// ISO-8859-1 puts all text fields of the frame into UTF-16.
std::string RenderText(const std::vector<Part>& parts) {
  bool latin1 = true;
  for (const Part& p : parts) {
    for (const std::string& s : p.strings) latin1 = latin1 && id3text::FitsLatin1(s);
  }
  const Encoding encoding = latin1 ? id3text::kLatin1 : id3text::kUtf16;
  auto text = [encoding](std::string_view s) {
    std::string bytes = id3text::Encode(encoding, s);
    bytes.append(id3text::TerminatorSize(encoding), '\0');
    return bytes;
  };
  // The encoding byte that ParseText stripped goes back in front.
  std::string out(1, static_cast<char>(encoding));
  for (const Part& p : parts) {
    switch (p.kind) {
      case Field::Fixed1:
      case Field::Fixed3:
      case Field::Fixed8:
      case Field::Rest:
        out += p.bytes;
        break;
      case Field::Latin1Term:
        out += p.bytes;
        out += '\0';
        break;
      case Field::TextTerm:
        // A TextTerm with no string is still written as an empty string with its terminator, so
        // later fields stay in place.
        out += text(p.strings.empty() ? std::string() : p.strings[0]);
        break;
      case Field::TextValues:
        out += text(id3text::JoinValues(p.strings));
        break;
      case Field::TextStrings:
        for (const std::string& s : p.strings) out += text(s);
        break;
      case Field::SyncedText:
        for (std::size_t i = 0; i < p.strings.size(); ++i) {
          out += text(p.strings[i]);
          out += p.stamps[i];
        }
        break;
    }
  }
  return out;
}

// The content a v2.3 tag can hold for a v2.4 frame's text: unchanged when
// it is ISO-8859-1 or UTF-16 with one value per field; written again when
// it is UTF-16BE or UTF-8 or holds several values; nullopt when such a
// frame cannot be parsed.
std::optional<std::string> TextForV23(std::string_view id, const std::string& content) {
  // Frames with no known layout, or with no bytes at all, are passed on unchanged.
  const std::optional<std::vector<Field>> layout = TextLayout(id);
  if (!layout || content.empty()) return content;
  const auto encoding = static_cast<std::uint8_t>(content[0]);
  // These two encodings are the ones a v2.3 tag cannot hold.
  const bool foreign = encoding == id3text::kUtf16BigEndian || encoding == id3text::kUtf8;
  const std::optional<std::vector<Part>> parts = ParseText(content, *layout);
  if (!parts) {
    // An unparsable frame is dropped only when its encoding cannot stay; one in ISO-8859-1 or
    // UTF-16 is kept as it is.
    if (foreign) return std::nullopt;
    return content;
  }
  bool several = false;
  for (const Part& p : *parts) several = several || (p.kind == Field::TextValues && p.strings.size() > 1);
  // e.g. a UTF-8 TIT2 is rewritten in ISO-8859-1 or UTF-16, and an ISO-8859-1 TPE1 holding "A" and
  // "B" is rewritten as one value joined by JoinValues.
  if (!foreign && !several) return content;
  return RenderText(*parts);
}

// The fields of an ID3v2.4 time stamp, split the lenient way readers do:
// at "-", "T", ":", "/", "." and blanks; a field that is no number is 0.
std::array<int, 6> TimeStampFields(std::string_view text) {
  // In order: year, month, day, hour, minute, second; fields past the sixth are counted but
  // dropped.
  std::array<int, 6> fields{};
  std::size_t index = 0;
  std::string current;
  auto close = [&]() {
    if (index < fields.size()) {
      // At most nine digits, so std::stoi stays within int range (999999999 is below 2^31).
      const bool number = !current.empty() && current.size() <= 9 &&
                          std::all_of(current.begin(), current.end(), [](char c) { return c >= '0' && c <= '9'; });
      fields[index] = number ? std::stoi(current) : 0;
    }
    ++index;
    current.clear();
  };
  for (const char c : text) {
    // e.g. "2004-03-15T10:30" gives {2004, 3, 15, 10, 30, 0}.
    if (c == '-' || c == 'T' || c == ':' || c == '/' || c == '.' || c == ' ' || c == '\t') {
      close();
    } else {
      current += c;
    }
  }
  close();
  return fields;
}

// The first decoded value of a v2.4 text frame, or empty when the frame is compressed or
// encrypted, has no body, or has an unknown encoding byte.
std::string FirstText(const T_Frame_Mp3& frame) {
  const std::optional<std::size_t> start = PayloadStart(frame, 4);
  if (!start || *start >= frame.FrameContent.size()) return {};
  const std::string_view content = std::string_view(frame.FrameContent).substr(*start);
  const auto encoding = static_cast<std::uint8_t>(content[0]);
  if (!id3text::IsEncoding(encoding)) return {};
  const std::vector<std::string> values = id3text::DecodeAll(static_cast<Encoding>(encoding), content.substr(1));
  return values.empty() ? std::string() : values[0];
}

// A new text frame with default flags and a body from EncodeValue, its size already updated.
T_Frame_Mp3 TextFrame(std::string_view id, const std::string& value) {
  T_Frame_Mp3 frame;
  frame.FrameId = std::string(id);
  frame.FrameContent = EncodeValue(value);
  UpdateSize(frame);
  return frame;
}

// e.g. TwoDigits(15, 3) gives "1503", the day-then-month form of TDAT.
std::string TwoDigits(int a, int b) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d", a, b);
  return text;
}

// Writes each frame's header and content one after another.
std::string RenderFrames(const std::vector<T_Frame_Mp3>& frames) {
  std::string out;
  for (const T_Frame_Mp3& f : frames) AppendFrame(out, f);
  return out;
}

// A chapter frame (CHAP, CTOC) of a v2.4 tag with its embedded frames in
// v2.3 form; nullopt when its layout does not parse.
std::optional<std::string> ChapterForV23(std::string_view id, const std::string& content) {
  // The element id is a terminated string; a body without a terminator cannot be parsed.
  std::size_t at = content.find('\0');  // element id
  if (at == std::string::npos) return std::nullopt;
  ++at;
  if (id == "CHAP") {
    // CHAP: 16 bytes of start and end times and offsets; a body too short for them is caught by
    // the check below.
    at += 16;  // start and end times and offsets
  } else {
    if (at + 2 > content.size()) return std::nullopt;
    // CTOC: after the flags byte comes the entry count, then that many terminated child element
    // ids.
    const auto entries = static_cast<unsigned char>(content[at + 1]);
    at += 2;  // flags, entry count
    for (unsigned i = 0; i < entries; ++i) {
      const std::size_t end = content.find('\0', at);
      if (end == std::string::npos) return std::nullopt;
      at = end + 1;
    }
  }
  if (at > content.size()) return std::nullopt;
  std::string embedded = content.substr(at);
  const std::size_t size = embedded.size();
  std::vector<T_Frame_Mp3> frames;
  // The embedded frames are walked as v2.4, with `have` bounded by the embedded bytes; a damaged
  // embedded list fails the whole chapter frame.
  if (!WalkFrames(embedded, 0, size, 4, [size](std::size_t n) { return n <= size; }, frames)) return std::nullopt;
  // The chapter's own fields are kept as they stand; only the embedded frames are converted,
  // recursively through ConvertV24ToV23.
  std::string out = content.substr(0, at);
  out += RenderFrames(ConvertV24ToV23(frames));
  return out;
}

bool Has(const std::vector<T_Frame_Mp3>& frames, std::string_view id) {
  return std::any_of(frames.begin(), frames.end(), [id](const T_Frame_Mp3& f) { return f.FrameId == id; });
}

// Carries over the three status flags that both versions have, each moved to its v2.3 bit; any
// other v2.4 status bits are dropped.
std::uint8_t StatusFlagsFromV4(std::uint8_t v4) {
  std::uint8_t v3 = 0;
  if (v4 & kV4TagAlter) v3 |= kV3TagAlter;
  if (v4 & kV4FileAlter) v3 |= kV3FileAlter;
  if (v4 & kV4ReadOnly) v3 |= kV3ReadOnly;
  return v3;
}

}  // namespace

// Only uppercase ASCII letters and digits; an empty id is not well formed.
bool IsWellFormedId(std::string_view id) {
  if (id.empty()) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Undoes unsynchronisation: each 0xFF followed by 0x00 loses the 0x00, e.g. FF 00 E0 becomes FF
// E0. A trailing 0xFF is kept.
std::string RemoveUnsynchronisation(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return out;
}

// Linear search of kV22Ids; nullopt means the v2.2 frame is skipped by WalkFrames.
std::optional<std::string_view> V23IdOfV22(std::string_view id) {
  for (const auto& [v22, v23] : kV22Ids) {
    if (v22 == id) return v23;
  }
  return std::nullopt;
}

// Reads frames from data between `at` and `end`. `have(n)` says whether data reaches position n,
// and any read it refuses returns false with the frames so far left in `out`. True means the list
// ended at `end` or in padding. `onFrame` sees each frame just after it is stored; its reference
// may be invalidated by the next push_back.
bool WalkFrames(std::string& data, std::size_t at, std::size_t end, int major,
                const std::function<bool(std::size_t)>& have, std::vector<T_Frame_Mp3>& out,
                const std::function<void(const T_Frame_Mp3&)>& onFrame, bool allUnsynchronised) {
  // `major` is the tag's major version; anything but 2 and 4 is read with the v2.3 rules.
  const bool v22 = major == 2, v24 = major == 4;
  const std::size_t idSize = v22 ? kV22IdSize : kFrameIdSize;
  const std::size_t headerSize = v22 ? kV22HeaderSize : kFrameHeaderSize;
  auto byte = [&data](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  // Whether a frame may end at `pos`: the end of the list, padding, or the
  // next frame's id. Used to choose between the two size readings of v2.4.
  auto plausibleEnd = [&](std::size_t pos) {
    if (pos == end) return true;
    // The byte at pos must be readable before it can be looked at.
    if (pos > end || !have(pos + 1)) return false;
    if (byte(pos) == 0) return true;
    return have(pos + kFrameIdSize) && IsWellFormedId(std::string_view(data.data() + pos, kFrameIdSize));
  };
  while (at < end) {
    // A zero byte where an id would start is padding, which ends the list successfully.
    if (!have(at + 1)) return false;
    if (byte(at) == 0) return true;  // padding
    if (!have(at + idSize)) return false;
    if (!IsWellFormedId(std::string_view(data.data() + at, idSize))) {
      at += kDamageStep;
      continue;
    }
    if (!have(at + headerSize)) return false;
    const std::size_t sizeAt = at + idSize;
    const std::size_t contentAt = at + headerSize;
    std::uint64_t size;
    std::optional<FrameHeader> header;  // v2.3 and v2.4
    if (v22) {
      // v2.2 sizes are plain 3-byte big-endian, e.g. 00 01 00 gives 256.
      size = (std::uint64_t{byte(sizeAt)} << 16) | (std::uint64_t{byte(sizeAt + 1)} << 8) | byte(sizeAt + 2);
    } else {
      header = ReadFrameHeader(data, at);
      if (!header) return false;
      const std::uint64_t plain = header->PlainSize();
      if (v24 && header->FitsSyncsafe()) {
        // Some writers put plain sizes into v2.4 tags; the reading that
        // lands on the next frame wins, syncsafe when both do.
        const std::uint64_t syncsafe = header->SyncsafeSize();
        size = syncsafe;
        // e.g. size bytes 00 00 02 00 read 256 syncsafe but 512 plain; plain is used only when the
        // syncsafe end does not land on padding, an id or the list end while the plain end does.
        if (syncsafe != plain && !plausibleEnd(contentAt + syncsafe) && plausibleEnd(contentAt + plain)) size = plain;
      } else {
        // A header reporting NegativePlainSize ends the walk as failed instead of taking that
        // size.
        if (header->NegativePlainSize()) return false;
        size = plain;
      }
    }
    T_Frame_Mp3 frame;
    frame.FrameId.assign(data, at, idSize);
    if (header) frame.FrameFlags = header->flags;
    if (!have(contentAt + size)) return false;  // checked before anything is allocated for the content
    frame.FrameContent.assign(data, contentAt, static_cast<std::size_t>(size));
    at = contentAt + static_cast<std::size_t>(size);

    if (v22) {
      const std::optional<std::string_view> id = V23IdOfV22(frame.FrameId);
      // `at` already points past the frame, so a frame with no v2.3 id is skipped and the walk
      // goes on.
      if (!id) continue;
      frame.FrameId = std::string(*id);
      if (frame.FrameId == "APIC") {
        std::optional<std::string> picture = PictureFromV22(frame.FrameContent);
        if (!picture) continue;
        frame.FrameContent = std::move(*picture);
      }
    } else if (v24) {
      const std::uint8_t format = frame.FrameFlags[1];
      // allUnsynchronised applies the tag-wide flag to every frame, whatever its own flag says.
      if ((format & kV4Unsynchronised) || allUnsynchronised) {
        frame.FrameContent = RemoveUnsynchronisation(frame.FrameContent);
      }
      if (format & kV4DataLength) {
        // The data length indicator follows the group byte and the encryption method byte when
        // those are present, e.g. with grouping, bytes G L L L L x become G x.
        const std::size_t skip = ((format & kV4Grouping) ? 1 : 0) + ((format & kV4Encryption) ? 1 : 0);
        if (frame.FrameContent.size() >= skip + kDataLengthSize) frame.FrameContent.erase(skip, kDataLengthSize);
      }
    }
    // The content may have shrunk above, so the size is refreshed last.
    UpdateSize(frame);
    out.push_back(std::move(frame));
    if (onFrame) onFrame(out.back());
  }
  return true;
}

// Where the frame's text starts inside FrameContent: after the group byte when grouping is set;
// nullopt for compressed or encrypted frames, whose bodies cannot be read.
std::optional<std::size_t> PayloadStart(const T_Frame_Mp3& frame, int major) {
  const std::uint8_t format = frame.FrameFlags[1];
  if (major == 4) {
    if (format & (kV4Compression | kV4Encryption)) return std::nullopt;
    return (format & kV4Grouping) ? 1 : 0;
  }
  if (format & (kV3Compression | kV3Encryption)) return std::nullopt;
  return (format & kV3Grouping) ? 1 : 0;
}

std::vector<T_Frame_Mp3> ConvertV24ToV23(const std::vector<T_Frame_Mp3>& frames) {
  std::vector<T_Frame_Mp3> out;
  // When the frames already hold an IPLS, TIPL and TMCL are dropped so the tag gets no second one.
  bool peopleDone = Has(frames, "IPLS");
  for (const T_Frame_Mp3& frame : frames) {
    const std::string_view id = frame.FrameId;
    const std::optional<std::size_t> start = PayloadStart(frame, 4);
    // A grouped frame whose content lacks even its group byte is also skipped.
    if (!start || *start > frame.FrameContent.size()) continue;  // compressed or encrypted
    if (std::find(std::begin(kV24Only), std::end(kV24Only), id) != std::end(kV24Only)) continue;

    if (id == "TDRC") {
      const std::array<int, 6> t = TimeStampFields(FirstText(frame));
      // e.g. TDRC "2004-03-15T10:30" adds TDAT "1503" and TIME "1030", each only when no such
      // frame exists already; the TDRC frame itself is not kept.
      if (t[1] && t[2] && !Has(frames, "TDAT") && !Has(out, "TDAT")) out.push_back(TextFrame("TDAT", TwoDigits(t[2], t[1])));
      if (t[3] && t[4] && !Has(frames, "TIME") && !Has(out, "TIME")) out.push_back(TextFrame("TIME", TwoDigits(t[3], t[4])));
      continue;
    }
    if (id == "TDOR") {
      // e.g. TDOR "1998-05" gives TORY "1998"; a year read as 0 adds nothing.
      const int year = TimeStampFields(FirstText(frame))[0];
      if (year && !Has(frames, "TORY") && !Has(out, "TORY")) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", year);
        out.push_back(TextFrame("TORY", text));
      }
      continue;
    }
    if (id == "TIPL" || id == "TMCL") {
      // The first of TIPL or TMCL builds the single IPLS from both; the other is then skipped.
      if (peopleDone) continue;
      peopleDone = true;
      // One IPLS holds the people of both, in their order.
      std::vector<std::string> people;
      for (const T_Frame_Mp3& f : frames) {
        if (f.FrameId != "TIPL" && f.FrameId != "TMCL") continue;
        const std::optional<std::size_t> s = PayloadStart(f, 4);
        if (!s || *s >= f.FrameContent.size()) continue;
        const std::optional<std::vector<Part>> parts =
            ParseText(std::string_view(f.FrameContent).substr(*s), {Field::TextStrings});
        if (parts) people.insert(people.end(), (*parts)[0].strings.begin(), (*parts)[0].strings.end());
      }
      T_Frame_Mp3 ipls;
      ipls.FrameId = "IPLS";
      ipls.FrameContent = RenderText({Part{Field::TextStrings, {}, people, {}}});
      UpdateSize(ipls);
      out.push_back(std::move(ipls));
      continue;
    }

    const std::string prefix = frame.FrameContent.substr(0, *start);
    const std::string payload = frame.FrameContent.substr(*start);
    std::optional<std::string> converted =
        (id == "CHAP" || id == "CTOC") ? ChapterForV23(id, payload) : TextForV23(id, payload);
    if (!converted) continue;
    T_Frame_Mp3 v23;
    v23.FrameId = frame.FrameId;
    // Only the grouping bit of the format flags carries over: unsynchronisation and the data
    // length were undone by WalkFrames, and compressed or encrypted frames were skipped above.
    v23.FrameFlags = {StatusFlagsFromV4(frame.FrameFlags[0]),
                      static_cast<std::uint8_t>((frame.FrameFlags[1] & kV4Grouping) ? kV3Grouping : 0)};
    v23.FrameContent = prefix;
    v23.FrameContent += *converted;
    UpdateSize(v23);
    out.push_back(std::move(v23));
  }
  return out;
}

// The frame body for one value: the encoding byte EncodingFor chooses, the encoded text, then that
// encoding's terminator.
std::string EncodeValue(std::string_view utf8) {
  // Built by appending: GCC 12 at -O3 reports a false -Wrestrict for a
  // chain of std::string additions.
  const Encoding encoding = id3text::EncodingFor(utf8);
  std::string bytes(1, static_cast<char>(encoding));
  bytes += id3text::Encode(encoding, utf8);
  bytes.append(id3text::TerminatorSize(encoding), '\0');
  return bytes;
}

void AppendFrame(std::string& out, const T_Frame_Mp3& frame) {
  // The header gets the content's byte count as 32 bits, then the content follows.
  AppendFrameHeader(out, frame.FrameId, static_cast<std::uint32_t>(frame.FrameContent.size()), frame.FrameFlags);
  out += frame.FrameContent;
}

// FrameSize is derived from the content alone, so any change to FrameContent needs this call
// before the frame is written or compared.
void UpdateSize(T_Frame_Mp3& frame) {
  frame.FrameSize = EncodeBigEndian(static_cast<std::uint32_t>(frame.FrameContent.size()));
}

}  // namespace id3
