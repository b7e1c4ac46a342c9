// The phone tool's command line and scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "session/session_doc.h"
#include "tools/phone/phone_options.h"

namespace tallyhive::phone {
namespace {

// parseScript() yields either the steps or a message, and this script packs the accepted forms
// into one string: line breaks and semicolons as separators, leading blanks, an empty line and a
// trailing comment.
TEST(PhoneScript, ReadsEveryActionWithItsDelay) {
    // The marker's text runs to the end of its step with its inner blanks kept, while the comment
    // and the blanks before it are cut: "2 marker SCENE 4 TAKE 2  # a comment" gives "SCENE 4 TAKE
    // 2".
    auto parsed = parseScript("0.5 start\n1 scan 10:00:00:00\n  2 marker SCENE 4 TAKE 2  # a comment\n\n"
                              "1.25 stop; 0 lostlink; 3 marker");
    // The std::get after << is evaluated only when the assertion fails, so it cannot throw for a
    // script that parsed.
    ASSERT_TRUE(std::holds_alternative<std::vector<Step>>(parsed)) << std::get<std::string>(parsed);
    // Steps stay in script order with their delays as written, neither sorted nor added up: 1.25
    // follows 2. A marker without text holds nullopt rather than an empty string.
    const std::vector<Step> expected{
        {0.5, SyncEvent::Kind::recStart, std::nullopt, std::nullopt},
        {1, SyncEvent::Kind::tcScan, "10:00:00:00", std::nullopt},
        {2, SyncEvent::Kind::marker, std::nullopt, "SCENE 4 TAKE 2"},
        {1.25, SyncEvent::Kind::recStop, std::nullopt, std::nullopt},
        {0, SyncEvent::Kind::linkLost, std::nullopt, std::nullopt},
        {3, SyncEvent::Kind::marker, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(std::get<std::vector<Step>>(parsed), expected);
}

// Messages count steps from 1 and quote the step at fault, so in "1 start\n-1 stop" the valid
// first step passes and the message names step 2.
TEST(PhoneScript, NamesTheStepAtFault) {
    struct Case {
        const char* script;
        const char* message;
    };
    // A delay has to be finite, not negative and within an upper limit that 2000001 already
    // exceeds. "inf", "nan" and "1e300" are there because common number conversions accept them.
    // "25:99:00:00" has the shape of a timecode but its hours and minutes are out of range.
    const Case cases[] = {
        {"start", "step 1 (\"start\"): a step begins with its delay in seconds"},
        {"1 start\n-1 stop", "step 2 (\"-1 stop\"): a step begins with its delay in seconds"},
        {"1 dance", "step 1 (\"1 dance\"): unknown action \"dance\" (start, stop, scan, marker, lostlink)"},
        {"1 scan", "step 1 (\"1 scan\"): scan needs a timecode such as 10:00:00:00"},
        {"1 scan 25:99:00:00", "step 1 (\"1 scan 25:99:00:00\"): scan needs a timecode such as 10:00:00:00"},
        {"1 stop now", "step 1 (\"1 stop now\"): stop takes no argument"},
        {"inf start", "step 1 (\"inf start\"): a step begins with its delay in seconds"},
        {"nan start", "step 1 (\"nan start\"): a step begins with its delay in seconds"},
        {"1e300 start",
         "step 1 (\"1e300 start\"): a step begins with its delay in seconds"},  // beyond a timer
        {"2000001 start", "step 1 (\"2000001 start\"): a step begins with its delay in seconds"},
    };
    for (const Case& c : cases) {
        auto parsed = parseScript(c.script);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.script;
        EXPECT_EQ(std::get<std::string>(parsed), c.message);
    }
}

// There are two ways to name a session: a join link, which brings its own secret, or a session id
// with a secret beside it. The first half checks what each fills in, the table below the
// combinations and values that are refused.
TEST(PhoneArguments, JoinByLinkOrBySessionAndNeverBoth) {
    SessionLink link;
    link.id = Uuid::random();
    link.name = "SHOOT";
    link.secret = JoinSecret::make();
    auto byLink = parseArguments({"--join", link.url(), "--operator", "anna", "--camera", "CAM B", "--kind", "recorder",
                                  "--camera-link", "wifi", "--steps", "1 start; 2 stop", "--limit", "30", "--out",
                                  "/tmp/x.tallyhive", "--misbehave", "half-frame"});
    ASSERT_TRUE(std::holds_alternative<Options>(byLink)) << std::get<std::string>(byLink);
    const Options& options = std::get<Options>(byLink);
    // Equality with the original link shows that id, name and secret all survive the trip through
    // url() and back.
    EXPECT_EQ(options.join, link);
    // The link's secret is also copied to options.secret, the same field that --secret fills, so
    // later code can read one place in both modes.
    EXPECT_EQ(options.secret, link.secret) << "the link's secret";
    EXPECT_EQ(options.operatorName, "anna");
    EXPECT_EQ(options.camera, "CAM B");
    EXPECT_EQ(options.kind, Camera::Kind::recorder);
    EXPECT_EQ(options.link, Camera::Link::wifi);
    EXPECT_EQ(options.steps.size(), 2u);
    EXPECT_EQ(options.limit, 30);
    EXPECT_EQ(options.out, std::filesystem::path("/tmp/x.tallyhive"));
    EXPECT_EQ(options.misbehave, Misbehaviour::halfFrame);

    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::string id = link.id.string();
    // The random session id in the file name keeps test runs that share the temporary directory
    // from overwriting each other's logs.
    const std::string otherLog = (std::filesystem::temp_directory_path() / ("other-" + id + ".tallyhive")).string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(otherLog) << SessionDoc::create("ELSEWHERE", FrameRate::pal, 1700000000).encoded();
    SessionDoc own = SessionDoc::create("SHOOT", FrameRate::pal, 1700000000);
    // --log is accepted only for the session being joined, so this document takes over the link's
    // id; the one above keeps its own and is refused.
    own.id = link.id;
    own.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1700000001));
    const std::string ownLog = (std::filesystem::temp_directory_path() / ("own-" + id + ".tallyhive")).string();
    std::ofstream(ownLog) << own.encoded();
    // 22 Base64 characters hold 132 bits, four more than 16 bytes need, and those four must be
    // zero. The final "w" leaves them clear, while the "x" in a case below sets one.
    const std::string secret = "AARBQzMONluMUJxQMD0THd";
    auto withLog = parseArguments({"--session", id, "--secret", secret, "--log", ownLog});
    ASSERT_TRUE(std::holds_alternative<Options>(withLog)) << std::get<std::string>(withLog);
    EXPECT_EQ(std::get<Options>(withLog).log, own);
    EXPECT_EQ(std::get<Options>(withLog).secret, JoinSecret::read(secret));
    // The same link without its secret still produces a url, which must get the message about
    // older links rather than the one for a malformed link.
    SessionLink old = link;
    old.secret.reset();
    const char* notSecret = "--secret: not a join secret (16 bytes as 22 characters of URL-safe Base64, as a join link carries it)";
    // Beyond the cases about the session and secret themselves, each entry starts from a valid id
    // and secret, so the option under test is the only fault. "1e12" is a number but too large for
    // a limit, and a trailing "--limit" has no value to take.
    const Case cases[] = {
        {{}, "give either --join or --session"},
        {{"--session", id, "--secret", secret, "--join", link.url()}, "give either --join or --session"},
        {{"--join", old.url()},
         "--join: this link is from before sessions had a join secret, and no laptop lets it in. Scan the code on the "
         "laptop again (or copy the link it shows now) and join with that."},
        {{"--session", id}, "--session needs --secret: the session's join secret, which its join link carries last"},
        {{"--session", id, "--secret", "AAECAwQFBgcICQoLDA0OD"}, notSecret},   // 21 characters
        {{"--session", id, "--secret", "AANXQxQPRjlLKWkJDL7KL+"}, notSecret},  // the standard alphabet
        {{"--session", id, "--secret", "AAZAYvRHJuqIBWzVIB8NFc"}, notSecret},  // bits beyond the 16 bytes
        {{"--join", link.url(), "--secret", secret}, "--secret goes with --session: a join link carries its own"},
        {{"--session", "nope", "--secret", secret}, "--session: not a session id"},
        {{"--join", "https://tallyhive.app/tallyhive/app/#j=e30"}, "--join: not a Tallyhive join link"},
        {{"--session", id, "--secret", secret, "--limit"}, "--limit needs a value"},
        {{"--session", id, "--secret", secret, "--limit", "soon"}, "--limit: a number of seconds"},
        {{"--session", id, "--secret", secret, "--limit", "1e12"}, "--limit: a number of seconds"},
        {{"--session", id, "--secret", secret, "--kind", "drone"}, "--kind: camera or recorder"},
        {{"--session", id, "--secret", secret, "--camera-link", "usb"}, "--camera-link: bluetooth, wifi or scan"},
        {{"--session", id, "--secret", secret, "--misbehave", "rude"}, "--misbehave: garbage, oversize or half-frame"},
        {{"--session", id, "--secret", secret, "--steps", "1 fly"},
         "--steps: step 1 (\"1 fly\"): unknown action \"fly\" (start, stop, scan, marker, lostlink)"},
        {{"--session", id, "--secret", secret, "--script", "/nonexistent/script"}, "--script: cannot read /nonexistent/script"},
        {{"--session", id, "--secret", secret, "--log", "/nonexistent/log"}, "--log: cannot read /nonexistent/log"},
        {{"--session", id, "--secret", secret, "--log", otherLog}, "--log: a log of another session"},
        {{"--session", id, "--secret", secret, "--colour", "red"}, "unknown option --colour"},
    };
    for (const Case& c : cases) {
        auto parsed = parseArguments(c.arguments);
        // The expected message identifies the failing case, since a list of arguments is awkward
        // to print.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.message;
        EXPECT_EQ(std::get<std::string>(parsed), c.message);
    }
    // The logs are removed only after the loop, because one of its cases still reads otherLog.
    std::filesystem::remove(otherLog);
    std::filesystem::remove(ownLog);
    // --help is accepted without --join or --session, although an empty command line is refused
    // for lacking them.
    auto help = parseArguments({"--help"});
    ASSERT_TRUE(std::holds_alternative<Options>(help));
    EXPECT_TRUE(std::get<Options>(help).help);
}

}  // namespace
}  // namespace tallyhive::phone
