/*
 * Holds the out-of-line steps of the XML writer: making room in the document, handing it over, and
 * escaping text from its first byte that can't stand for itself. The inline steps write through
 * cursor_ up to limit_, so whatever resizes or moves document_ must set both again.
 */
#include "export/xml_writer.h"

#include <algorithm>
#include <charconv>

namespace tallyhive {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `text` that XML allows, or 0.
size_t validSequence(std::string_view text) {
    // `text` must not be empty, as its first byte is read unchecked.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t point = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so they are refused here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(i) & 0x3Fu);
    }
    // Indexed by length: E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form needs, and is
    // refused.
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF) return 0;  // overlong or beyond Unicode
    if (point >= 0xD800 && point <= 0xDFFF) return 0;            // surrogates
    if (point == 0xFFFE || point == 0xFFFF) return 0;
    return length;
}

}  // namespace

void XmlWriter::grow(size_t bytes) {
    const size_t written = cursor_ ? static_cast<size_t>(cursor_ - document_.data()) : 0;
    const size_t size = written + std::max(bytes, kChunk);
    // At least doubling keeps the total copying linear in the document's final size.
    if (size > document_.capacity()) document_.reserve(std::max(size, 2 * document_.capacity()));
    document_.resize(size);
    cursor_ = document_.data() + written;
    limit_ = document_.data() + size;
}

void XmlWriter::expectSize(size_t bytes) {
    const size_t written = cursor_ ? static_cast<size_t>(cursor_ - document_.data()) : 0;
    // Only capacity is reserved; the size stays, so later calls of grow() extend it without
    // reallocating while they fit.
    document_.reserve(bytes);
    cursor_ = document_.data() + written;
    limit_ = document_.data() + document_.size();
}

std::string XmlWriter::take() {
    document_.resize(cursor_ ? static_cast<size_t>(cursor_ - document_.data()) : 0);
    // The buffer leaves with the returned string; null pointers make the next write start at
    // offset 0.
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
                // XML 1.0 allows these though plainPrefix stops at them, so they pass unchanged.
                case '\t':
                case '\n':
                case '\r':
                case '\x7F':
                    put(text.substr(i, 1));
                    break;
                default:
                    put(kReplacement);
            }
            ++i;
            continue;
        }
        size_t length = validSequence(text.substr(i));
        if (length == 0) {
            // Only one byte is skipped, so E2 82 before "A" gives two U+FFFD and the "A" survives.
            put(kReplacement);
            ++i;
        } else {
            put(text.substr(i, length));
            i += length;
        }
    }
}

}  // namespace tallyhive
