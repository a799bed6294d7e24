#pragma once

#include "lib/result.h"

#include <string>
#include <string_view>

namespace qb::files {

/// Standard alphabet, always padded with "=" to a multiple of four, no line breaks.
std::string base64Encode(std::string_view bytes);

/// Strict decoding of the standard padded form: "=" only where a padded encoder writes it, and
/// the unused low bits of the last symbol must be zero. Failure texts name the byte value and
/// its 0-based offset in the text ("Invalid symbol 61, offset 0."), the length ("Invalid input
/// length: 5"), a last symbol with stray bits ("Invalid last symbol 82, offset 1.") or
/// "Invalid padding".
Result<std::string> base64Decode(std::string_view text);

} // namespace qb::files
