#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {

// Writes an XML document front to back into one string, with no indentation of its own: line breaks
// stand exactly where the caller puts them, so a format whose bytes are fixed keeps them.
//
// Text and attribute values go through one rule: "&", "<", ">" and the double quote become entity
// references, apostrophes stay. Bytes XML 1.0 cannot carry at all (control characters other than
// tab, line feed and carriage return; broken UTF-8; surrogates; U+FFFE and U+FFFF) become U+FFFD, so
// that a name holding such a byte still gives a well-formed document. A reader turns a tab, line feed
// or carriage return inside an attribute value into a space; values that must keep them belong in text.
//
// Element names are the caller's own literals and are not checked; they must outlive the writer.
//
// The steps are inline and write through a cursor into a small buffer that is handed on to the
// document whenever it fills, each step reserving its room once: bench_export's BM_Export, whose
// documents are mostly short tags, ran four times as long through std::string's appends.
class XmlWriter {
public:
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
        putEscaped(prefix);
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
    [[gnu::always_inline]] void element(std::string_view name, int64_t number) { element(name, {}, number); }
    // Content made of a fixed prefix and a number, such as <linkclipref>clipitem-120</linkclipref>.
    [[gnu::always_inline]] void element(std::string_view name, std::string_view prefix, int64_t number) {
        startTag(name);
        putEscaped(prefix);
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

    static constexpr size_t kStaged = 64 * 1024;  // stays in the cache while it fills

    // Where the next `bytes` (at most kStaged) go; the cursor is the caller's to move on.
    [[gnu::always_inline]] char* room(size_t bytes) {
        if (static_cast<size_t>(limit_ - cursor_) < bytes) flush();
        return cursor_;
    }
    void flush();
    static char* copy(char* to, std::string_view bytes) {
        // An empty view may hold no pointer at all, which memcpy must not be given.
        if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
        return to + bytes.size();
    }
    static char* number_(char* to, int64_t number) { return std::to_chars(to, to + kNumberRoom, number).ptr; }
    [[gnu::always_inline]] void put(std::string_view bytes) {
        if (bytes.size() > kStaged / 2) return putLong(bytes);
        cursor_ = copy(room(bytes.size()), bytes);
    }
    void putLong(std::string_view bytes);
    // The run of bytes at the start of `text` that stand for themselves: printable ASCII other than
    // the four that are escaped. Inline, so that the check of a literal folds away.
    static constexpr size_t plainPrefix(std::string_view text) {
        size_t i = 0;
        while (i < text.size() && text[i] >= 0x20 && text[i] < 0x7F && text[i] != '&' && text[i] != '<' &&
               text[i] != '>' && text[i] != '"')
            ++i;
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

    std::string document_;  // followed by the bytes staged in [staged_, cursor_)
    std::unique_ptr<char[]> staged_{new char[kStaged]};
    char* cursor_ = staged_.get();
    char* limit_ = staged_.get() + kStaged;
    std::vector<std::string_view> open_;
    bool inStartTag_ = false;
};

}  // namespace tallyhive
