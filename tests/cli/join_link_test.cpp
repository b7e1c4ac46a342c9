// `tallyhive link`: a link the phones can use, to the page the laptop serves, at the address and
// port the window would choose unless told otherwise.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/cli_runner.h"
#include "session/join_secret_store.h"
#include "session/session_doc.h"
#include "session/session_link.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// The demo session's link with the secret the desk keeps for it in `config`, as the desk would serve it.
SessionLink demoSession(const fs::path& config) {
    const SessionDoc doc = SessionDoc::decode(readFile(demoLogs()[0]));
    std::error_code error;
    return SessionLink(doc, JoinSecretStore(config / "Tallyhive" / "join-secrets").forSession(doc.id, error));
}

// `tallyhive link` on the first demo log with `words` after it, the desk's settings in `config`.
Outcome link(const fs::path& config, const std::string& words = "", const std::string& before = "") {
    return shell(before + "env XDG_CONFIG_HOME='" + config.string() + "' '" + TALLYHIVE_CLI + "' link '" + demoLogs()[0] +
                 "' " + words);
}

// The origin a printed link names: "https://ADDRESS:PORT".
std::string originOf(const std::string& out) { return out.substr(0, out.find("/tallyhive/app/")); }

// This machine's IPv4 addresses as the system's own tool lists them, loopback left out.
std::set<std::string> machineAddresses() {
    Outcome run = shell("ip -4 -o addr show up");
    std::set<std::string> found;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t inet = line.find(" inet ");
        if (inet == std::string::npos) continue;
        const std::string address = line.substr(inet + 6, line.find('/', inet) - inet - 6);
        if (!address.starts_with("127.")) found.insert(address);
    }
    return found;
}

TEST(Link, NamesThePageAtTheHostGiven) {
    const fs::path config = freshFolder("no settings");
    struct Row {
        const char* host;
        const char* origin;
    } rows[]{
        {"192.168.1.20:9443", "https://192.168.1.20:9443"},
        {"10.0.0.5", "https://10.0.0.5:8443"},  // the desk's own port
        {"laptop.local:9000", "https://laptop.local:9000"},
        {"[fd00::5]:8444", "https://[fd00::5]:8444"},
        {"fd00::5", "https://[fd00::5]:8443"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        Outcome run = link(config, std::string("--host '") + row.host + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, demoSession(config).url(row.origin) + "\n");
        EXPECT_NE(run.err.find(std::string(" serves at ") + row.origin + " while it hosts the session:\n"), std::string::npos)
            << run.err;
    }
}

TEST(Link, AHostThatIsNoAddressIsAUsageError) {
    for (const char* host : {"", ":8443", "laptop:0", "laptop:70000", "https://laptop", "two words"}) {
        SCOPED_TRACE(host);
        Outcome run = tallyhive({"link", demoLogs()[0], "--host", host});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("tallyhive link: --host takes ADDRESS or ADDRESS:PORT, as in --host 192.168.1.20:8443"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(Link, CarriesTheSecretTheDeskKeepsForTheSessionFromRunToRun) {
    const fs::path config = freshFolder("secrets");
    Outcome first = link(config, "--host 192.168.1.20");
    Outcome again = link(config, "--host 192.168.1.20");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::optional<SessionLink> read = SessionLink::read(first.out.substr(0, first.out.size() - 1));
    ASSERT_TRUE(read && read->secret) << first.out;
    EXPECT_EQ(again.out, first.out) << "a phone that scanned the first one still gets in";
    EXPECT_EQ(*read, demoSession(config)) << "the desk's own store holds it";
    EXPECT_NE(link(freshFolder("other laptop"), "--host 192.168.1.20").out, first.out);
}

TEST(Link, PrintsNoLinkWhenTheSecretCannotBeKept) {
    const fs::path config = freshFolder("settings in the way");
    writeFile(config / "Tallyhive", "a file where the settings folder goes");
    Outcome run = link(config, "--host 192.168.1.20");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Could not keep the session's join secret in " + (config / "Tallyhive" / "join-secrets").string() +
                           ": "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Tallyhive Desk would not know the link, so none is printed."), std::string::npos) << run.err;
}

TEST(Link, DefaultsToThisMachinesAddressAndThePortTheDeskIsSetTo) {
    const fs::path config = freshFolder("desk settings");
    // As the window keeps them; the kept address belongs to a network this machine has left.
    writeFile(config / "Tallyhive" / "Tallyhive Desk.conf",
              "[General]\nphonePage.address=203.0.113.7\nphonePage.port=9555\n");
    Outcome run = link(config);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string origin = originOf(run.out);
    ASSERT_TRUE(origin.starts_with("https://") && origin.ends_with(":9555")) << run.out;
    const std::string address = origin.substr(8, origin.size() - 8 - 5);
    const std::set<std::string> addresses = machineAddresses();
    if (addresses.empty()) {
        EXPECT_EQ(address, "127.0.0.1");
        EXPECT_NE(run.err.find("No network address was found"), std::string::npos) << run.err;
    } else {
        EXPECT_TRUE(addresses.count(address)) << address << " is not an address of this machine";
        EXPECT_EQ(run.err.find("No network address"), std::string::npos) << run.err;
    }
    EXPECT_EQ(SessionLink::read(run.out.substr(0, run.out.size() - 1)), demoSession(config));

    // Without settings, the desk's default port.
    Outcome plain = link(freshFolder("empty settings"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(originOf(plain.out).ends_with(":8443")) << plain.out;
}

TEST(Link, WithoutANetworkSaysSoAndHowToMendIt) {
    // A network namespace of its own holds nothing but a loopback that is down.
    const fs::path config = freshFolder("offline");
    Outcome run = link(config, "", "unshare -rn ");
    if (run.err.starts_with("unshare:")) GTEST_SKIP() << "no network namespace here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, demoSession(config).url("https://127.0.0.1:8443") + "\n");
    EXPECT_NE(run.err.find("No network address was found on this machine, so the link names 127.0.0.1, which no phone "
                           "can reach. Join the phones' network, or give the laptop's address with --host ADDRESS.\n"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace tallyhive::testing
