#include "export/xml_writer.h"

#include <gtest/gtest.h>

#include "xml_dom.h"

namespace tallyhive {
namespace {

std::string asText(std::string_view content) {
    XmlWriter xml;
    xml.text(content);
    return xml.take();
}

std::string asAttribute(std::string_view value) {
    XmlWriter xml;
    xml.open("n");
    xml.attribute("a", value);
    xml.close();
    return xml.take();
}

// One rule for every text the export and the chart write. Where the chart once had a rule of its own
// (controls and carriage returns as spaces, every other byte through), the rows say which is right.
TEST(XmlWriter, EscapesTextByOneRule) {
    struct Row {
        std::string_view text;
        std::string_view expected;
        const char* why;
    };
    const Row rows[] = {
        {"Day 1 & 2", "Day 1 &amp; 2", "ampersand"},
        {"&lt;", "&amp;lt;", "an existing entity is escaped again"},
        {"a<b>c", "a&lt;b&gt;c", "angle brackets"},
        {"say \"cut\"", "say &quot;cut&quot;", "double quotes"},
        {"Director's cut", "Director's cut", "apostrophes stay"},
        {"Caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x8E\xAC", "Caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x8E\xAC",
         "UTF-8 stays"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r",
         "XML 1.0 allows tab, line feed and carriage return as characters: the chart's space for a carriage "
         "return "
         "was not needed"},
        {std::string_view("a\0b\x01\x1F\x7F", 6),
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD\x7F",
         "other controls are no XML 1.0 character; U+FFFD, not the chart's space, shows that one was there"},
        {"\xC3", "\xEF\xBF\xBD", "cut-off sequence"},
        {"\xC3(", "\xEF\xBF\xBD(", "lead without continuation"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "overlong slash"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "encoded surrogate"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "U+FFFE is no XML 1.0 character: the chart let it through and wrote a document no parser accepts"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "beyond U+10FFFF"},
        {"\xFF", "\xEF\xBF\xBD",
         "never a UTF-8 byte: a document declared UTF-8 that holds one is not well-formed, as the chart's "
         "was"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(asText(row.text), row.expected) << row.why;
        std::string error;
        EXPECT_TRUE(testing_xml::parse("<n>" + asText(row.text) + "</n>", &error))
            << row.why << ": " << error;
        // Attribute values take the same rule.
        EXPECT_EQ(asAttribute(row.text), "<n a=\"" + std::string(row.expected) + "\"/>") << row.why;
        EXPECT_TRUE(testing_xml::parse(asAttribute(row.text), &error)) << row.why << ": " << error;
    }
}

TEST(XmlWriter, ReadsBackWhatItWrote) {
    XmlWriter xml;
    xml.open("n");
    xml.attribute("a", "x \"&<>' y");
    xml.text("Day 1 & <2> \"cut\"");
    xml.close();
    auto root = testing_xml::parse(xml.take());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->attribute("a"), "x \"&<>' y");
    EXPECT_EQ(root->text, "Day 1 & <2> \"cut\"");
}

TEST(XmlWriter, WritesElementsExactlyAsTold) {
    XmlWriter xml;
    xml.declaration();
    xml.lineBreak();
    xml.doctype("xmeml");
    xml.lineBreak();
    xml.open("xmeml");
    xml.attribute("version", "4");
    xml.lineBreak();
    xml.open("file");
    xml.attribute("id", "file-", 12);
    xml.close();                 // no content: an empty-element tag
    xml.element("comment", "");  // a whole element: start and end tag even when empty
    xml.element("out", -1);
    xml.open("rate");
    xml.attribute("n", 7);
    xml.element("ntsc", "TRUE");
    for (bool drop : {true, false})  // words chosen at run time among fixed ones
        xml.fixedElement("drop", drop ? XmlWriter::Fixed("DF") : XmlWriter::Fixed("NDF"));
    xml.fixedElement("note", "");
    xml.close();
    xml.open("link");
    xml.text("clipitem-");
    xml.text(int64_t{120});
    xml.close();
    xml.element("linkclipref", "clipitem-", 121);
    xml.close();
    xml.lineBreak();
    EXPECT_EQ(xml.take(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n"
              "<file id=\"file-12\"/><comment></comment><out>-1</out><rate n=\"7\"><ntsc>TRUE</ntsc>"
              "<drop>DF</drop><drop>NDF</drop><note></note></rate>"
              "<link>clipitem-120</link><linkclipref>clipitem-121</linkclipref></xmeml>\n");
}

// Documents far larger than the writer's step of growth: long texts, and many short elements whose
// bytes cross the end of its room at every possible place.
TEST(XmlWriter, LargeDocumentsKeepEveryByte) {
    std::string longText, longExpected;
    for (int i = 0; i < 50000; ++i) {
        longText += "ab&\"<";
        longExpected += "ab&amp;&quot;&lt;";
    }
    XmlWriter xml;
    xml.expectSize(16);
    std::string expected;
    for (int i = 0; i < 30000; ++i) {
        xml.element("n", i);
        expected += "<n>" + std::to_string(i) + "</n>";
        if (i % 9999 == 0) {
            xml.element("t", longText);
            expected += "<t>" + longExpected + "</t>";
        }
    }
    const std::string document = xml.take();
    EXPECT_EQ(document.size(), expected.size());
    EXPECT_TRUE(document == expected);  // not printed: megabytes
}

}  // namespace
}  // namespace tallyhive
