#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// RFC 4648 Base64 in its URL-safe alphabet ("-" and "_" for "+" and "/"), without "=" padding.
std::string base64UrlEncode(std::string_view bytes);
// The bytes of such a text. Also takes the standard alphabet and "=" padding, as a text passed on by
// hand may carry them. Absent for any other character, or a length no encoder makes.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace tallyhive
