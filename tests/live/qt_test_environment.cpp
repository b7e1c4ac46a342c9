// One QCoreApplication for the whole test program, and a settings store of its own in a temporary
// folder, so that no test reads or writes the user's real settings.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class QtTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "live_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
        settings_ = new QTemporaryDir;
        ASSERT_TRUE(settings_->isValid());
        qputenv("XDG_CONFIG_HOME", settings_->path().toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
    }

    void TearDown() override {
        delete settings_;
        delete app_;
    }

private:
    QCoreApplication* app_ = nullptr;
    QTemporaryDir* settings_ = nullptr;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace
