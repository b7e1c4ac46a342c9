#pragma once

#include <string>
#include <string_view>

namespace tallyhive {

// RFC 4648 Base64 in its URL-safe alphabet ("-" and "_" for "+" and "/"), without "=" padding.
std::string base64UrlEncode(std::string_view bytes);

}  // namespace tallyhive
