#include "ui/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <future>

namespace tallyhive {
namespace {

// A busy machine gets all the time it needs; a hand-over that works ends long before.
constexpr std::chrono::milliseconds generously = std::chrono::minutes(1);
constexpr int deadlineMs = 60000;

QString uniqueName(const char* what) {
    return QStringLiteral("tallyhive-test-%1-%2").arg(::getpid()).arg(QString::fromLatin1(what));
}

// A later launch, as the application makes it, on a thread of its own as it is a process of its own in
// use: its hand-over blocks while this thread's event loop lets the first instance read. True when it
// found the first instance and handed the files over.
std::future<bool> launchWith(const QString& name, const QStringList& files) {
    return std::async(std::launch::async, [name, files] {
        SingleInstance later(name);
        return !later.listen() && later.handOver(files, generously);
    });
}

bool ready(const std::future<bool>& launch) {
    return launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(SingleInstance, ASecondLaunchHandsItsFilesToTheFirst) {
    const QString name = uniqueName("hand");
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &SingleInstance::filesReceived);

    std::future<bool> second =
        launchWith(name, {QStringLiteral("/logs/a.tallyhive"), QStringLiteral("/logs/b c \u00E9.tallyhive")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready(second) && received.count() == 1; }, deadlineMs));
    EXPECT_TRUE(second.get());
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{QStringLiteral("/logs/a.tallyhive"), QStringLiteral("/logs/b c \u00E9.tallyhive")}));

    // A launch without files still reaches the window, so that it can come to the front.
    std::future<bool> third = launchWith(name, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready(third) && received.count() == 2; }, deadlineMs));
    EXPECT_TRUE(third.get());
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
    EXPECT_FALSE(alone.handOver({QStringLiteral("/x.tallyhive")}, generously));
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
