/*
 * Checks the settings-backed identity and names of Platform, and its QR images. The PlatformTest
 * cases write raw values through store(), call Platform, then read the store again, so they catch
 * both wrong results and unwanted writes. The QrCode cases leave the settings alone: modulesOf and
 * quietZoneIsWhite measure the pixels, while decoded hands the image to the external zbarimg
 * program, which must be installed for those tests to pass.
 */
#include "live/platform.h"

#include "session/uuid.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace tallyhive {
namespace {

// The two names select the same store that Platform uses; with other names the tests would look
// into an empty one. QSettings objects on one store share their data within a process, so a value
// set through one temporary is seen by the next.
QSettings store() { return QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk")); }

class PlatformTest : public testing::Test {
protected:
    // This wipes whichever store is current, so the settings path must already point at the
    // temporary folder when the first test starts.
    void SetUp() override { store().clear(); }
};

TEST_F(PlatformTest, DeviceIDIsMadeOnceAndKept) {
    ASSERT_FALSE(store().contains("deviceID"));
    QString id = Platform::deviceID();
    // 32 hex digits and 4 hyphens.
    ASSERT_EQ(id.size(), 36);
    auto parsed = Uuid::parse(id.toStdString());
    ASSERT_TRUE(parsed) << id.toStdString();
    // Parsing and printing again gives the same text only if the ID was already in canonical form.
    EXPECT_EQ(QString::fromStdString(parsed->string()), id) << "canonical upper-case text";
    EXPECT_EQ(Platform::deviceID(), id);
    EXPECT_EQ(store().value("deviceID").toString(), id) << "kept for the next run";

    store().clear();
    EXPECT_NE(Platform::deviceID(), id) << "a fresh store makes a fresh identity";
}

TEST_F(PlatformTest, StoredDeviceIDIsReturnedUnchanged) {
    // This is no valid UUID, which shows that non-empty text is accepted without a format check.
    store().setValue("deviceID", "a3c1e6f0-not-ours-but-kept");
    EXPECT_EQ(Platform::deviceID(), "a3c1e6f0-not-ours-but-kept");

    // Empty text would make every session look like nobody's; it counts as no identity yet.
    store().setValue("deviceID", "");
    QString made = Platform::deviceID();
    EXPECT_TRUE(Uuid::parse(made.toStdString()));
    EXPECT_EQ(store().value("deviceID").toString(), made);
}

TEST_F(PlatformTest, OperatorNameIsReadNeverWritten) {
    EXPECT_EQ(Platform::operatorName(), "");
    // Reading the missing name must not leave an empty entry behind.
    EXPECT_FALSE(store().contains("operatorName"));
    store().setValue("operatorName", "  Ana ");
    EXPECT_EQ(Platform::operatorName(), "  Ana ");
}

TEST_F(PlatformTest, DisplayNameIsTheTrimmedOperatorNameInCapitals) {
    struct Case {
        // nullopt leaves the key absent, which is a different state from a stored empty string.
        std::optional<QString> stored;
        QString expected;
        const char* why;
    };
    const Case cases[] = {
        {std::nullopt, "LAPTOP", "no operator name"},
        {"", "LAPTOP", "an empty one"},
        {" \t  ", "LAPTOP", "blanks only"},
        {"  Ana  ", "ANA", "blanks at both ends go"},
        {"\tCam B op\t", "CAM B OP", "tabs too; blanks inside stay"},
        {QString::fromUtf8("\u00a0Zoë\u2003"), QString::fromUtf8("ZOË"), "no-break and em spaces are blanks"},
        {"\nbob \n", "\nBOB \n", "line breaks are not blanks, and shield what is inside them"},
        {QString::fromUtf8("Straße"), QString::fromUtf8("STRASSE"), "full Unicode upper case"},
    };
    for (const Case& c : cases) {
        // The rows share one store; without this the nullopt row would depend on what came before
        // it.
        store().clear();
        if (c.stored) store().setValue("operatorName", *c.stored);
        EXPECT_EQ(Platform::displayName(), c.expected) << c.why;
    }
}

// The text a reader finds in the image, by zbarimg.
QString decoded(const QImage& image, const QTemporaryDir& dir) {
    // PNG is lossless, so the reader sees exactly the pixels that were made. Failures here come
    // back as text in angle brackets, which the caller's comparison then prints.
    QString file = dir.filePath("code.png");
    if (!image.save(file)) return "<not saved>";
    QProcess zbar;
    // --raw leaves out the symbology prefix and -q the statistics, so only the text and a final
    // newline remain.
    zbar.start("zbarimg", {"--raw", "-q", file});
    if (!zbar.waitForFinished(20000)) return "<zbarimg did not run>";
    QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    if (out.endsWith('\n')) out.chop(1);
    return out;
}

QString joinLink() {
    QByteArray payload;
    // 37 is odd, so the 120 values stay distinct modulo 256: 11, 48, 85 and so on, with i = 7
    // wrapping from 270 to 14.
    for (int i = 0; i < 120; ++i) payload.append(static_cast<char>(i * 37 + 11));
    // 120 bytes become 160 base64 characters without padding; with the 39 of the prefix the link
    // has 199.
    return "https://tallyhive.app/tallyhive/app/#j=" +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Modules per side (without the quiet zone), when every 12 × 12 block of the image has one colour and
// the image is only black and white; 0 otherwise.
int modulesOf(const QImage& image) {
    if (image.width() != image.height() || image.width() % 12 != 0) return 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            int v = qGray(image.pixel(x, y));
            // Each pixel is compared with the top left one of its block: (17, 30) with (12, 24).
            if ((v != 0 && v != 255) || image.pixel(x, y) != image.pixel(x - x % 12, y - y % 12)) return 0;
        }
    // The 8 is the quiet zone, 4 modules on either side: 348 pixels are 29 blocks, so 21 modules.
    return image.width() / 12 - 8;
}

bool quietZoneIsWhite(const QImage& image) {
    const int edge = 4 * 12;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            bool inZone = x < edge || y < edge || x >= image.width() - edge || y >= image.height() - edge;
            if (inZone && qGray(image.pixel(x, y)) != 255) return false;
        }
    return true;
}

TEST(QrCode, JoinLinkDecodesToTheSameText) {
    QString link = joinLink();
    ASSERT_GE(link.size(), 190);
    auto image = Platform::qrCode(link);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width() % 12, 0);
    int modules = modulesOf(*image);
    EXPECT_GT(modules, 21);
    EXPECT_EQ((modules - 17) % 4, 0) << "a QR symbol is 17 + 4 × version modules";
    EXPECT_TRUE(quietZoneIsWhite(*image));
    EXPECT_EQ(image->devicePixelRatio(), 1.0);
    QTemporaryDir dir;
    EXPECT_EQ(decoded(*image, dir), link);
}

TEST(QrCode, SidesAreWholeModulesOf12Pixels) {
    struct Case {
        QString text;
        int modules;
        const char* why;
    };
    const Case cases[] = {
        {"", 21, "an empty text still makes a code"},
        {"TALLYHIVE", 21, "version 1 holds 14 bytes at level M"},
        {"tallyhive-session-00", 25, "20 bytes need version 2: 25 modules"},
    };
    for (const Case& c : cases) {
        auto image = Platform::qrCode(c.text);
        ASSERT_TRUE(image) << c.why;
        EXPECT_EQ(modulesOf(*image), c.modules) << c.why;
        EXPECT_EQ(image->width(), (c.modules + 8) * 12) << c.why;
    }
}

TEST(QrCode, NonAsciiTextIsEncodedAsUtf8) {
    QString text = QString::fromUtf8("Café Zoë — Kamera B");
    auto image = Platform::qrCode(text);
    ASSERT_TRUE(image);
    QTemporaryDir dir;
    EXPECT_EQ(decoded(*image, dir), text);
}

TEST(QrCode, TextBeyondEveryVersionGivesNoImage) {
    // Lower-case letters need byte mode. Capitals could use the denser alphanumeric mode, and 2400
    // of them might still fit.
    EXPECT_FALSE(Platform::qrCode(QString(2400, 'x')));
    EXPECT_FALSE(Platform::qrCode(QString(200000, 'x')));
    EXPECT_TRUE(Platform::qrCode(QString(2300, 'x'))) << "version 40 at level M holds 2331 bytes";
}

}  // namespace
}  // namespace tallyhive
