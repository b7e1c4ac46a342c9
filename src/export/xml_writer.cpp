/*
 * Manages the writer's buffer and escapes text from its first special byte on. The document string
 * is kept longer than what is written, with `cursor_` at the end of the content and `limit_` at
 * the end of the room, so whatever may move the string's storage must set both again.
 */
#include "export/xml_writer.h"

#include "export/utf8_sequence.h"

#include <algorithm>
#include <charconv>

namespace tallyhive {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void XmlWriter::grow(size_t bytes) {
    // Taken as an offset before the string can reallocate, which would leave `cursor_` dangling.
    const size_t written = cursor_ ? static_cast<size_t>(cursor_ - document_.data()) : 0;
    const size_t size = written + std::max(bytes, kChunk);
    if (size > document_.capacity()) document_.reserve(std::max(size, 2 * document_.capacity()));
    document_.resize(size);
    cursor_ = document_.data() + written;
    limit_ = document_.data() + size;
}

void XmlWriter::expectSize(size_t bytes) {
    const size_t written = cursor_ ? static_cast<size_t>(cursor_ - document_.data()) : 0;
    // Reserves capacity only; the size and so the room stay as they were until the next `grow`.
    document_.reserve(bytes);
    cursor_ = document_.data() + written;
    limit_ = document_.data() + document_.size();
}

std::string XmlWriter::take() {
    // Cuts off the unused room. Elements still open get no end tag, so close them first.
    document_.resize(cursor_ ? static_cast<size_t>(cursor_ - document_.data()) : 0);
    cursor_ = limit_ = nullptr;
    open_.clear();
    inStartTag_ = false;
    return std::move(document_);
}

void XmlWriter::putEscapedRest(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t plain = i + plainPrefix(text.substr(i));
        put(text.substr(i, plain - i));
        if (plain == text.size()) return;
        i = plain;
        char c = text[i];
        auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            switch (c) {
                case '&':
                    put("&amp;");
                    break;
                case '<':
                    put("&lt;");
                    break;
                case '>':
                    put("&gt;");
                    break;
                case '"':
                    put("&quot;");
                    break;
                case '\t':
                case '\n':
                case '\r':
                // XML 1.0 allows DEL, though the table of plain bytes leaves it out.
                case '\x7F':
                    put(text.substr(i, 1));
                    break;
                default:
                    put(kReplacement);
            }
            ++i;
            continue;
        }
        size_t length = utf8Sequence(text.substr(i));
        if (length == 0) {
            put(kReplacement);
            // Moves on one byte only, so a cut-off E2 82 becomes two replacements and a valid
            // character after it survives.
            ++i;
        } else {
            put(text.substr(i, length));
            i += length;
        }
    }
}

}  // namespace tallyhive
