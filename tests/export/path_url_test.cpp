/*
 * Runs pathURL over a table of paths and compares each result with the exact URL expected,
 * printing the row's reason when one differs.
 */
#include "export/path_url.h"

#include <gtest/gtest.h>

namespace tallyhive::PremiereXML {
namespace {

TEST(PathURL, PercentEncodesAllButUnreservedAndSlash) {
    struct Row {
        std::string_view path;
        std::string_view expected;
        const char* why;
    };
    // Encoding goes byte by byte: the two bytes C3 A9 of one accented letter become %C3%A9, and
    // FF, which no valid UTF-8 contains, still becomes %FF.
    const Row rows[] = {
        {"/media/card/A001.MP4", "file://localhost/media/card/A001.MP4", "plain path"},
        {"/a-b_c.d~e/F0", "file://localhost/a-b_c.d~e/F0", "unreserved characters stay"},
        {"/Day 1/100%#?.mp4", "file://localhost/Day%201/100%25%23%3F.mp4",
         "space, percent, hash, question mark"},
        {"/x/&<>\"'+,;=:@!$()*[]",
         "file://localhost/x/%26%3C%3E%22%27%2B%2C%3B%3D%3A%40%21%24%28%29%2A%5B%5D",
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
