#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {
namespace xml_bytes {

// Printable ASCII other than "&", "<", ">" and the double quote.
inline constexpr std::array<bool, 256> kStandsForItself = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte)
        plain[byte] = byte != '&' && byte != '<' && byte != '>' && byte != '"';
    return plain;
}();

}  // namespace xml_bytes

// Writes an XML document front to back into one string, with no indentation of its own: line breaks
// stand exactly where the caller puts them, so a format whose bytes are fixed keeps them.
//
// Text and attribute values go through one rule: "&", "<", ">" and the double quote become entity
// references, apostrophes stay. Bytes XML 1.0 cannot carry at all (control characters other than
// tab, line feed and carriage return; broken UTF-8; surrogates; U+FFFE and U+FFFF) become U+FFFD, so
// that a name holding such a byte still gives a well-formed document. A reader turns a tab, line feed
// or carriage return inside an attribute value into a space; values that must keep them belong in text.
//
// Element and attribute names, and the fixed prefixes of numbered values, are the caller's own
// literals and are written as they are; names must outlive the writer.
//
// The steps are inline and write through a cursor straight into the document, each step making its
// room once, and runs of up to 16 bytes are copied without a call to memcpy: bench_export's
// BM_Export, whose documents are mostly short tags, ran four times as long through std::string's
// appends, and a tenth longer calling memcpy for every name and tag.
class XmlWriter {
public:
    // Text fixed when the program is built, such as "TRUE" or "video": checked then to need no
    // escaping, and written as it is. bench_export's BM_Export spent a tenth of its time checking
    // such words, chosen at run time among a few, byte by byte.
    struct Fixed {
        consteval Fixed(const char* literal) : text(literal) {
            if (plainPrefix(this->text) != this->text.size()) throw "a fixed text must need no escaping";
        }
        std::string_view text;
    };

    // `<?xml version="1.0" encoding="UTF-8"?>`.
    void declaration() { put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }
    // `<!DOCTYPE name>`.
    void doctype(std::string_view name) {
        put("<!DOCTYPE ");
        put(name);
        put(">");
    }

    // Starts an element; attributes may follow until the first content or the next element.
    [[gnu::always_inline]] void open(std::string_view name) {
        endStartTag();
        char* p = room(1 + name.size());
        *p++ = '<';
        cursor_ = copy(p, name);
        open_.push_back(name);
        inStartTag_ = true;
    }
    [[gnu::always_inline]] void attribute(std::string_view name, std::string_view value) {
        attributeStart(name);
        putEscaped(value);
        put("\"");
    }
    [[gnu::always_inline]] void attribute(std::string_view name, int64_t value) {
        attribute(name, {}, value);
    }
    // A value made of a fixed prefix and a number, such as id="file-12".
    [[gnu::always_inline]] void attribute(std::string_view name, std::string_view prefix, int64_t number) {
        attributeStart(name);
        put(prefix);
        char* p = room(kNumberRoom + 1);
        p = number_(p, number);
        *p++ = '"';
        cursor_ = p;
    }
    // Ends the innermost open element: `/>` when it has no content, its end tag otherwise.
    [[gnu::always_inline]] void close() {
        if (inStartTag_) {
            put("/>");
            inStartTag_ = false;
        } else {
            endTag(open_.back());
        }
        open_.pop_back();
    }

    [[gnu::always_inline]] void text(std::string_view content) {
        endStartTag();
        putEscaped(content);
    }
    [[gnu::always_inline]] void text(int64_t number) {
        endStartTag();
        cursor_ = number_(room(kNumberRoom), number);
    }
    // A whole element of text content: `<name>content</name>`, also when the content is empty.
    [[gnu::always_inline]] void element(std::string_view name, std::string_view content) {
        startTag(name);
        putEscaped(content);
        endTag(name);
    }
    [[gnu::always_inline]] void fixedElement(std::string_view name, Fixed content) {
        startTag(name);
        put(content.text);
        endTag(name);
    }
    [[gnu::always_inline]] void element(std::string_view name, int64_t number) { element(name, {}, number); }
    // Content made of a fixed prefix and a number, such as <linkclipref>clipitem-120</linkclipref>.
    [[gnu::always_inline]] void element(std::string_view name, std::string_view prefix, int64_t number) {
        startTag(name);
        put(prefix);
        char* p = room(3 + name.size() + kNumberRoom);
        p = number_(p, number);
        *p++ = '<';
        *p++ = '/';
        p = copy(p, name);
        *p++ = '>';
        cursor_ = p;
    }

    [[gnu::always_inline]] void lineBreak() {
        endStartTag();
        put("\n");
    }

    // Room for a document of about `bytes`, made at once.
    void expectSize(size_t bytes);

    std::string take();

private:
    static constexpr size_t kNumberRoom = 20;  // the longest int64_t in decimal

    // The document grows by at least this much at a time; each growth zeroes the new room, which the
    // steps then write over.
    static constexpr size_t kChunk = 64 * 1024;

    // Where the next `bytes` go; the cursor is the caller's to move on.
    [[gnu::always_inline]] char* room(size_t bytes) {
        if (static_cast<size_t>(limit_ - cursor_) < bytes) grow(bytes);
        return cursor_;
    }
    void grow(size_t bytes);
    // Runs up to 16 bytes, such as names and tags, as two overlapping fixed-size copies.
    [[gnu::always_inline]] static char* copy(char* to, std::string_view bytes) {
        const size_t n = bytes.size();
        const char* from = bytes.data();
        if (n >= 8 && n <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4 && n < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else if (n > 0 && n < 4) {
            to[0] = from[0];
            to[n / 2] = from[n / 2];
            to[n - 1] = from[n - 1];
        } else if (n > 16) {
            std::memcpy(to, from, n);
        }
        return to + n;
    }
    static char* number_(char* to, int64_t number) { return std::to_chars(to, to + kNumberRoom, number).ptr; }
    [[gnu::always_inline]] void put(std::string_view bytes) { cursor_ = copy(room(bytes.size()), bytes); }
    // The run of bytes at the start of `text` that stand for themselves: printable ASCII other than
    // the four that are escaped.
    // Looked up in a table, one load a byte: bench_export's BM_Export spent a sixth of its time in
    // the comparisons.
    static constexpr size_t plainPrefix(std::string_view text) {
        size_t i = 0;
        while (i < text.size() && xml_bytes::kStandsForItself[static_cast<uint8_t>(text[i])]) ++i;
        return i;
    }
    [[gnu::always_inline]] void putEscaped(std::string_view text) {
        const size_t plain = plainPrefix(text);
        put(text.substr(0, plain));
        if (plain < text.size()) putEscapedRest(text.substr(plain));
    }
    void putEscapedRest(std::string_view text);

    [[gnu::always_inline]] void endStartTag() {
        if (!inStartTag_) return;
        put(">");
        inStartTag_ = false;
    }
    [[gnu::always_inline]] void startTag(std::string_view name) {
        endStartTag();
        char* p = room(2 + name.size());
        *p++ = '<';
        p = copy(p, name);
        *p++ = '>';
        cursor_ = p;
    }
    [[gnu::always_inline]] void endTag(std::string_view name) {
        char* p = room(3 + name.size());
        *p++ = '<';
        *p++ = '/';
        p = copy(p, name);
        *p++ = '>';
        cursor_ = p;
    }
    [[gnu::always_inline]] void attributeStart(std::string_view name) {
        char* p = room(3 + name.size());
        *p++ = ' ';
        p = copy(p, name);
        *p++ = '=';
        *p++ = '"';
        cursor_ = p;
    }

    std::string document_;    // written up to the cursor; the bytes after it are room
    char* cursor_ = nullptr;  // in document_, or null before the first byte
    char* limit_ = nullptr;
    std::vector<std::string_view> open_;
    bool inStartTag_ = false;
};

}  // namespace tallyhive
