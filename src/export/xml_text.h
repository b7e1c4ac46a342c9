#pragma once

#include <string>
#include <string_view>

namespace tallyhive::PremiereXML {

// Appends `text` as XML character data: "&", "<", ">" and the double quote become entity references,
// apostrophes stay. Bytes XML 1.0 cannot carry at all (control characters other than tab, line feed and
// carriage return; broken UTF-8; U+FFFE and U+FFFF) become U+FFFD, so that a file or session name
// with such a byte still gives a document that imports.
void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

}  // namespace tallyhive::PremiereXML
