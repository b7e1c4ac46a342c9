/*
 * Checks the two conversions that text goes through on its way into the XML: escaped for names and
 * other content, pathURL for file paths. Both tests run a table of inputs and print the row's
 * reason when one fails. The two treat odd bytes differently: escaped replaces what XML cannot
 * carry, while pathURL keeps every byte in percent form.
 */
#include "export/path_url.h"
#include "export/xml_text.h"

#include <gtest/gtest.h>

namespace tallyhive::PremiereXML {
namespace {

TEST(Escaped, Texts) {
    struct Row {
        std::string_view text;
        std::string_view expected;
        const char* why;
    };
    // Each rejected byte gives its own U+FFFD, so the three bytes of a surrogate give three. The
    // row with a zero byte states its length of 6, because a plain literal would end at the zero.
    const Row rows[] = {
        {"Day 1 & 2", "Day 1 &amp; 2", "ampersand"},
        {"&lt;", "&amp;lt;", "an existing entity is escaped again"},
        {"a<b>c", "a&lt;b&gt;c", "angle brackets"},
        {"say \"cut\"", "say &quot;cut&quot;", "double quotes"},
        {"Director's cut", "Director's cut", "apostrophes stay"},
        {"Caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x8E\xAC", "Caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x8E\xAC", "UTF-8 stays"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r", "the three control characters XML allows"},
        {std::string_view("a\0b\x01\x1F\x7F", 6), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\x7F", "other controls"},
        {"\xC3", "\xEF\xBF\xBD", "cut-off sequence"},
        {"\xC3(", "\xEF\xBF\xBD(", "lead without continuation"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "overlong slash"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "encoded surrogate"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "U+FFFE is no XML character"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "beyond U+10FFFF"},
        {"\xFF", "\xEF\xBF\xBD", "never a UTF-8 byte"},
    };
    for (const Row& row : rows) EXPECT_EQ(escaped(row.text), row.expected) << row.why;
}

TEST(PathURL, PercentEncodesAllButUnreservedAndSlash) {
    struct Row {
        std::string_view path;
        std::string_view expected;
        const char* why;
    };
    // Encoding works byte by byte, so the two bytes C3 A9 of one letter become %C3%A9. A percent
    // sign in the path becomes %25, which lets decoding return the same path.
    const Row rows[] = {
        {"/media/card/A001.MP4", "file://localhost/media/card/A001.MP4", "plain path"},
        {"/a-b_c.d~e/F0", "file://localhost/a-b_c.d~e/F0", "unreserved characters stay"},
        {"/Day 1/100%#?.mp4", "file://localhost/Day%201/100%25%23%3F.mp4", "space, percent, hash, question mark"},
        {"/x/&<>\"'+,;=:@!$()*[]", "file://localhost/x/%26%3C%3E%22%27%2B%2C%3B%3D%3A%40%21%24%28%29%2A%5B%5D",
         "every other punctuation is encoded too"},
        {"/Caf\xC3\xA9/\x01", "file://localhost/Caf%C3%A9/%01", "UTF-8 bytes and controls, upper-case hex"},
        {"/\xFF", "file://localhost/%FF", "bytes that are not UTF-8"},
        {"relative/x", "file://localhost/relative/x", "taken from the root"},
        {"/", "file://localhost/", "the root itself"},
    };
    for (const Row& row : rows) EXPECT_EQ(pathURL(row.path), row.expected) << row.why;
}

}  // namespace
}  // namespace tallyhive::PremiereXML
