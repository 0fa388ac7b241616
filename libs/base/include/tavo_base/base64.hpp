#pragma once
// Base64 with the standard alphabet ("+" and "/") and "=" padding. The
// decoder is strict: whatever it accepts is exactly what encode would have
// written for the decoded bytes.

#include <expected>
#include <string>
#include <string_view>

namespace tavo_base::base64 {

std::string encode(std::string_view bytes);

// Fails with the decoder's message on a symbol outside the alphabet (blanks
// and line breaks included), missing, extra or misplaced padding, a length
// that cannot encode whole bytes, or a last symbol with bits that encode
// nothing.
std::expected<std::string, std::string> decode(std::string_view text);

}  // namespace tavo_base::base64
