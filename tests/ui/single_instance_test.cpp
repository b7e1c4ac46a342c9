#include "ui/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>

namespace tallyhive {
namespace {

QString uniqueName(const char* what) {
    return QStringLiteral("tallyhive-test-%1-%2").arg(::getpid()).arg(QString::fromLatin1(what));
}

TEST(SingleInstance, ASecondLaunchHandsItsFilesToTheFirst) {
    const QString name = uniqueName("hand");
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::filesReceived);

    SingleInstance second(name);
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.handOver({QStringLiteral("/logs/a.tallyhive"), QStringLiteral("/logs/b c \u00E9.tallyhive")}, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 60000));
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/logs/a.tallyhive"), QStringLiteral("/logs/b c \u00E9.tallyhive")}));

    // A launch without files still reaches the window, so that it can come to the front.
    SingleInstance third(name);
    EXPECT_TRUE(third.handOver({}, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 2; }, 60000));
    EXPECT_TRUE(received.at(1).at(0).toStringList().isEmpty());
}

TEST(SingleInstance, OneSocketPerDisplayInTheUsersRuntimeFolder) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":0");
    const QString first = SingleInstance::defaultName();
    qputenv("DISPLAY", "otherhost:1.0");
    const QString second = SingleInstance::defaultName();
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const QString third = SingleInstance::defaultName();
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);

    EXPECT_EQ(first, QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("tallyhive-desk-_0")));
    EXPECT_EQ(second, QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("tallyhive-desk-otherhost_1.0")));
    EXPECT_EQ(third, QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("tallyhive-desk-wayland-0")));
}

TEST(SingleInstance, NobodyToHandOverTo) {
    SingleInstance alone(uniqueName("alone"));
    EXPECT_FALSE(alone.handOver({QStringLiteral("/x.tallyhive")}, 200));
}

TEST(SingleInstance, TheSocketOfACrashedInstanceIsTakenOver) {
    const QString name = uniqueName("stale");
    const QByteArray path = QDir(QDir::tempPath()).filePath(name).toLocal8Bit();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // bound, never listening: what a crash leaves behind

    SingleInstance next(name);
    EXPECT_TRUE(next.listen());
}

}  // namespace
}  // namespace tallyhive
