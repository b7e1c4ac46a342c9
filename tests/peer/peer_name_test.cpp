// The names a device shows on the peer link and how connected peers are listed.

#include <gtest/gtest.h>

#include <QSettings>

#include "live/peer_link.h"
#include "live/peer_name.h"
#include "live/platform.h"

namespace tallyhive {
namespace {

// Lengths are counted in characters as a reader sees them, not in QString units. In the accent
// case 23 letters plus E and its combining accent make 24 characters but 25 units, so a plain
// left(24) would drop the accent. In the emoji case the 24th character is a surrogate pair, which
// such a cut would split in half.
TEST(PeerName, IsTheFirst24CharactersAHashAndFourOfTheDeviceId) {
    struct Case {
        QString name;
        QString device;
        QString expected;
        const char* why;
    };
    const Case cases[] = {
        {"ANNA", "1A2B3C4D-0000-4000-8000-000000000000", "ANNA#1A2B", "short"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1A2B", "ABCDEFGHIJKLMNOPQRSTUVWX#1A2B", "cut to 24"},
        {"ABCDEFGHIJKLMNOPQRSTUVWX", "1A2B", "ABCDEFGHIJKLMNOPQRSTUVWX#1A2B", "exactly 24"},
        {QString(23, QLatin1Char('A')) + QStringLiteral("E\u0301Z"), "1A2B", QString(23, QLatin1Char('A')) + QStringLiteral("E\u0301#1A2B"),
         "an accent that is a character of its own in the text stays with its letter"},
        {QString(23, QLatin1Char('A')) + QStringLiteral("\U0001F3ACZ"), "1A2B", QString(23, QLatin1Char('A')) + QStringLiteral("\U0001F3AC#1A2B"),
         "an emoji outside the basic plane is one character"},
        {"", "1A2B", "#1A2B", "no name"},
        {"ANNA", "1A", "ANNA#1A", "a short device id"},
    };
    for (const Case& c : cases) EXPECT_EQ(peerDisplayName(c.name, c.device), c.expected) << c.why;
}

// Empty pieces are skipped, so a peer without a name is listed by what follows the hash: "#1A2B"
// gives "1A2B", and "##" has no piece left and gives an empty name.
TEST(PeerName, ConnectedPeersAreListedByTheFirstPieceBeforeAHash) {
    struct Case {
        QString displayName;
        QString listed;
    };
    const Case cases[] = {
        {"ANNA#1A2B", "ANNA"}, {"NOHASH", "NOHASH"}, {"#1A2B", "1A2B"}, {"##", ""},
        {"", ""},              {"A#B#C", "A"},       {"SOUND TWO#FF00", "SOUND TWO"},
    };
    for (const Case& c : cases) EXPECT_EQ(connectedName(c.displayName), c.listed) << c.displayName.toStdString();
}

TEST(PeerName, TheLinkNamesTheLaptopFromItsOperatorNameAndDeviceId) {
    QSettings settings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk"));
    settings.setValue(QStringLiteral("operatorName"), QStringLiteral("  director of photography unit  "));
    PeerLink link;
    link.start(Uuid::random(), JoinSecret::make(), {});
    // The setting is trimmed and put in capitals before the cut, and not trimmed again: "DIRECTOR
    // OF PHOTOGRAPHY" has 23 letters and spaces, so the 24th character is the space kept before
    // the hash.
    EXPECT_EQ(link.displayName(), QStringLiteral("DIRECTOR OF PHOTOGRAPHY #") + Platform::deviceID().left(4));
    // The key must go before the second link starts, or it would find the operator name instead of
    // falling back to LAPTOP.
    settings.remove(QStringLiteral("operatorName"));
    PeerLink laptop;
    laptop.start(Uuid::random(), JoinSecret::make(), {});
    EXPECT_EQ(laptop.displayName(), QStringLiteral("LAPTOP#") + Platform::deviceID().left(4));
    laptop.stop();
    EXPECT_TRUE(laptop.displayName().isEmpty());
}

}  // namespace
}  // namespace tallyhive
