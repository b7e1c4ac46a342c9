#pragma once

#include <string>
#include <string_view>

namespace tallyhive::PremiereXML {

// The "file://localhost/" URL of an absolute path, as Premiere reads it. Letters, digits, "-", ".",
// "_", "~" and "/" stay; every other byte, UTF-8 included, becomes "%" and two upper-case hexadecimal
// digits, so the URL names the same path whatever the path holds. A path without a leading "/" is
// taken from the root.
std::string pathURL(std::string_view path);
void appendPathURL(std::string& out, std::string_view path);

// The same URL with an empty host, "file:///…", the form most other readers expect.
void appendFileURL(std::string& out, std::string_view path);

}  // namespace tallyhive::PremiereXML
