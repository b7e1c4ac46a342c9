// The phone page's HTTP heads and WebSocket frames, read from bytes any browser on the network may send.

#include <gtest/gtest.h>

#include "live/phone_page_http_head.h"
#include "live/phone_page_ws_frames.h"
#include "support/client_frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tallyhive {
namespace {


using Status = HttpHead::Status;

// One row of the table: the bytes given to a single read and the status expected from it. The text
// in why is printed on failure, as a generated test name carries only a number.
struct HeadCase {
    const char* why;
    std::string bytes;
    Status status;
};

class HttpHeadRead : public testing::TestWithParam<HeadCase> {};

TEST_P(HttpHeadRead, GivesTheStatusOfTheBytes) {
    HttpHead head;
    // Only the status is compared; what a head contains is checked in a test of its own below.
    EXPECT_EQ(HttpHead::read(GetParam().bytes, head).status, GetParam().status) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpHeadRead,
    testing::Values(
        HeadCase{"a plain GET", "GET / HTTP/1.1\r\nHost: a:1\r\n\r\n", Status::complete},
        HeadCase{"no blank line yet", "GET / HTTP/1.1\r\nHost: a:1\r\n", Status::incomplete},
        HeadCase{"nothing yet", "", Status::incomplete},
        HeadCase{"HTTP/1.0 is not served", "GET / HTTP/1.0\r\n\r\n", Status::malformed},
        HeadCase{"no target", "GET  HTTP/1.1\r\n\r\n", Status::malformed},
        HeadCase{"a space before the colon (smuggling)", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", Status::malformed},
        HeadCase{"a field without a colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", Status::malformed},
        HeadCase{"a control byte in a value", "GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n", Status::malformed},
        HeadCase{"a target with a space", "GET /a b HTTP/1.1\r\n\r\n", Status::malformed},
        HeadCase{"a head past 8 KiB without its end", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'),
                 Status::tooLarge},
        HeadCase{"a complete head past 8 KiB", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
                 Status::tooLarge},
        HeadCase{"65 short fields", [] {
                     std::string bytes = "GET / HTTP/1.1\r\n";
                     for (int i = 0; i < 65; ++i) bytes += "X: 1\r\n";
                     return bytes + "\r\n";
                 }(),
                 Status::tooLarge},
        HeadCase{"a flood of short fields, unfinished", [] {
                     std::string bytes = "GET / HTTP/1.1\r\n";
                     // 496 bytes and no blank line. The answer has to be tooLarge rather than
                     // incomplete, or a sender could go on adding fields while the reader waits
                     // for the end.
                     for (int i = 0; i < 80; ++i) bytes += "X: 1\r\n";
                     return bytes;
                 }(),
                 Status::tooLarge}));

TEST(HttpHead, ReadsMethodTargetAndFieldsCaseBlind) {
    HttpHead head;
    const std::string bytes =
        "GET /tallyhive/app/?v=2 HTTP/1.1\r\nHOST:  10.0.0.2:8443 \r\nConnection: keep-alive, Upgrade\r\n\r\nNEXT";
    const HttpHead::Result result = HttpHead::read(bytes, head);
    ASSERT_EQ(result.status, Status::complete);
    // consumed ends just after the blank line, so bytes that arrived together with the head are
    // left for whoever reads next.
    EXPECT_EQ(bytes.substr(result.consumed), "NEXT");
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.path(), "/tallyhive/app/");
    // The name was sent in capitals, and the spaces on both sides of the value are not part of it.
    EXPECT_EQ(head.field("host"), "10.0.0.2:8443");
    // The value is a comma-separated list, "keep-alive, Upgrade", so a token is matched within it
    // and without regard to case, not against the whole value.
    EXPECT_TRUE(head.fieldHasToken("connection", "upgrade"));
    EXPECT_FALSE(head.fieldHasToken("connection", "close"));
    EXPECT_FALSE(head.field("origin"));
}

TEST(WebSocketReader, JoinsFragmentsAndAnswersControlFramesBetweenThem) {
    WebSocket::Reader reader;
    std::vector<WebSocket::Message> out;
    const std::string document(70'000, 'd');
    // First bytes carry the final bit (0x80) and the opcode. 0x02 opens a binary message without
    // ending it, 0x89 is a whole ping, 0x80 continues and ends the binary message, and 0x81 is a
    // whole text. The document is split into 40,000 and 30,000 bytes with the ping between them.
    const std::string bytes = clientFrame(0x02, document.substr(0, 40'000)) + clientFrame(0x89, "hi") +
                              clientFrame(0x80, document.substr(40'000)) + clientFrame(0x81, "{\"type\":\"time\"}");
    // One byte at a time: every length form is read across reads.
    for (char byte : bytes) reader.push(std::string_view(&byte, 1), out);
    ASSERT_FALSE(reader.fault());
    ASSERT_EQ(out.size(), 3u);
    // The ping comes out first although the document began before it: a control frame is delivered
    // at once, while a fragmented message waits for its last part.
    EXPECT_EQ(out[0].opcode, WebSocket::Opcode::ping);
    EXPECT_EQ(out[0].payload, "hi");
    EXPECT_EQ(out[1].opcode, WebSocket::Opcode::binary);
    EXPECT_EQ(out[1].payload, document);
    EXPECT_EQ(out[2].opcode, WebSocket::Opcode::text);
    // Nothing is left in the reader once the last message is complete, so memory does not grow
    // over a long connection.
    EXPECT_EQ(reader.held(), 0u);
}

// One row of the table: the bytes pushed and the fault that must result, which is the code a
// WebSocket close would carry.
struct FaultCase {
    const char* why;
    std::string bytes;
    uint16_t fault;
};

class WebSocketFault : public testing::TestWithParam<FaultCase> {};

TEST_P(WebSocketFault, StopsAtTheFirstFault) {
    // The caps are small so that short frames can pass them: 16 bytes for text and 64 for a binary
    // message.
    WebSocket::Reader reader(WebSocket::Reader::Limits{16, 64});
    std::vector<WebSocket::Message> out;
    reader.push(GetParam().bytes, out);
    EXPECT_EQ(reader.fault(), GetParam().fault) << GetParam().why;
    // Where a row starts with a valid fragment, that part must not be delivered either.
    EXPECT_TRUE(out.empty()) << GetParam().why;
    // Nothing more is taken after a fault.
    reader.push(clientFrame(0x81, "ok"), out);
    EXPECT_TRUE(out.empty());
}

// The expected code depends on the kind of fault. 0xC1 sets a reserved bit, 0x83 uses an opcode
// the standard leaves undefined, and 0x09 is a ping without its final bit. The text header
// announces 0x0011, or 17 bytes, against a cap of 16, and the binary fragments add up to 65
// against 64. A top length bit breaks the protocol, so it is not reported as merely too large. C3
// needs a continuation byte and 28 is none; ED A0 80 would encode U+D800.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSocketFault,
    testing::Values(
        FaultCase{"an unmasked frame", std::string("\x81\x02ok", 4), WebSocket::protocolError},
        FaultCase{"a reserved bit", clientFrame(0xC1, "ok"), WebSocket::protocolError},
        FaultCase{"an unknown opcode", clientFrame(0x83, "ok"), WebSocket::protocolError},
        FaultCase{"a continuation with nothing to continue", clientFrame(0x80, "ok"), WebSocket::protocolError},
        FaultCase{"a new message inside a fragmented one", clientFrame(0x01, "a") + clientFrame(0x81, "b"),
                  WebSocket::protocolError},
        FaultCase{"a fragmented ping", clientFrame(0x09, "a"), WebSocket::protocolError},
        FaultCase{"a ping over 125 bytes", clientFrame(0x89, std::string(126, 'p')), WebSocket::protocolError},
        FaultCase{"a close with a one-byte payload", clientFrame(0x88, "x"), WebSocket::protocolError},
        FaultCase{"text past its cap, told by the header alone", clientFrame(0x81, "", 126, std::string_view("\x00\x11", 2)),
                  WebSocket::tooLarge},
        FaultCase{"binary past its cap in fragments", clientFrame(0x02, std::string(60, 'b')) +
                                                          clientFrame(0x80, std::string(5, 'b')),
                  WebSocket::tooLarge},
        FaultCase{"a 64-bit length with its top bit set", clientFrame(0x82, "", 127, std::string_view("\x80\0\0\0\0\0\0\0", 8)),
                  WebSocket::protocolError},
        FaultCase{"text that is not UTF-8", clientFrame(0x81, "\xC3\x28"), WebSocket::invalidData},
        FaultCase{"an encoded surrogate", clientFrame(0x81, "\xED\xA0\x80"), WebSocket::invalidData},
        FaultCase{"an overlong slash", clientFrame(0x81, "\xC0\xAF"), WebSocket::invalidData}));

TEST(WebSocketReader, HoldsNothingOfAnOversizeMessage) {
    WebSocket::Reader reader(WebSocket::Reader::Limits{16, 1024});
    std::vector<WebSocket::Message> out;
    // A header announcing 1 GiB: refused before a payload byte arrives.
    reader.push(clientFrame(0x82, "", 127, std::string_view("\0\0\0\0\x40\0\0\0", 8)), out);
    // The length field reads 0x40000000 against a cap of 1024. No payload follows, so the fault
    // can come only from the announced length.
    EXPECT_EQ(reader.fault(), WebSocket::tooLarge);
}

TEST(WebSocketReader, RefusesBinaryOnTwoBytesAndStopsAfterTextWhileRefusing) {
    WebSocket::Reader stranger;
    stranger.setBinaryRefused(true);
    std::vector<WebSocket::Message> out;
    // The first two bytes of a frame announcing 16 MiB are enough.
    stranger.push(std::string_view("\x82\xFF", 2), out);
    // 0x82 is a final binary frame, and 0xFF is the mask bit with length 127, which promises eight
    // more length bytes. The refusal does not wait for them.
    EXPECT_EQ(stranger.fault(), WebSocket::refused);

    WebSocket::Reader phone;
    phone.setBinaryRefused(true);
    const std::string bytes = clientFrame(0x89, "hi") + clientFrame(0x81, "hello") + clientFrame(0x82, "doc");
    // The ping and the text are delivered, and reading then stops, so the binary frame behind the
    // hello is held instead of refused. That gives the caller a chance to judge the hello first.
    phone.push(bytes, out);
    ASSERT_FALSE(phone.fault());
    // The vector was also passed to the stranger, so a size of two shows too that the stranger
    // delivered nothing.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].payload, "hello");
    // The hello said, what came after it is read from what is held.
    phone.setBinaryRefused(false);
    out.clear();
    // An empty push brings no new bytes; it only makes the reader go on with those it holds.
    // Without it the document would wait until the phone sent something more.
    phone.push({}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].opcode, WebSocket::Opcode::binary);
    EXPECT_EQ(out[0].payload, "doc");
    EXPECT_EQ(phone.held(), 0u);
}

// Lengths 2, 300 and 70,000 take the one-byte, 16-bit and 64-bit forms, marked by 0x7E and 0x7F in
// the last two: 300 is 0x012C and 70,000 is 0x11170. The mask bit stays clear, as a server's
// frames are not masked. The literals with zero bytes need an explicit length, or they would end
// at the first zero.
TEST(WebSocketWriter, FramesEveryLengthFormAndCutsCloseReasonsAtACharacter) {
    EXPECT_EQ(WebSocket::frame(WebSocket::Opcode::text, "ok"), std::string("\x81\x02ok", 4));
    const std::string medium = WebSocket::frame(WebSocket::Opcode::binary, std::string(300, 'x'));
    EXPECT_EQ(medium.substr(0, 4), std::string("\x82\x7E\x01\x2C", 4));
    const std::string large = WebSocket::frame(WebSocket::Opcode::binary, std::string(70'000, 'x'));
    EXPECT_EQ(large.substr(0, 10), std::string("\x82\x7F\0\0\0\0\0\x01\x11\x70", 10));

    // 41 three-byte characters: 123 bytes fit, the 124th would split one.
    std::string reason;
    // 50 characters make 150 bytes, more than a close frame can carry: a control payload ends at
    // 125 bytes and the code takes two of them.
    for (int i = 0; i < 50; ++i) reason += "\xE2\x82\xAC";
    const std::string close = WebSocket::closeFrame(4002, reason);
    ASSERT_EQ(static_cast<uint8_t>(close[1]), 2u + 123u);
    // 4002 is 0x0FA2, sent high byte first.
    EXPECT_EQ(close.substr(2, 2), "\x0F\xA2");
    // Four bytes are passed over, two of header and two of code, which leaves the reason alone.
    EXPECT_TRUE(WebSocket::isUtf8(close.substr(4)));
}

}  // namespace
}  // namespace tallyhive
