#include "platform/text_encoding.h"

#include "platform/utf8.h"

namespace platform {

// Linux names are UTF-8 by convention, not by rule: each byte outside a
// well-formed sequence (a Latin-1 name from an old disk) becomes one "?".
std::string FileNameToTagText(std::string_view name) { return utf8text::Repaired(name, '?'); }

}  // namespace platform
