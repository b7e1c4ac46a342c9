/*
 * Checks the text form of a join secret, then the store that keeps one secret per session in a
 * file. The store tests build a new JoinSecretStore on the same path for each call, so what
 * carries over is tried across store objects, as between two runs of the program. Their folder is
 * named after the process id, which keeps test runs at the same time apart.
 */
#include "session/join_secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "os/read_file.h"
#include "session/join_secret_store.h"

namespace tallyhive {
namespace {

namespace fs = std::filesystem;

TEST(JoinSecret, ReadsOnlyTheTextItWrites) {
    const JoinSecret secret = JoinSecret::make();
    const std::string text = secret.text();
    ASSERT_EQ(text.size(), JoinSecret::textSize);
    EXPECT_EQ(JoinSecret::read(text), secret);
    // Near misses, since a lenient reader would let one secret have several texts. With its space
    // the last row has 22 characters, like the rows ending in x and +, so checking the length
    // alone would not refuse it.
    const char* refused[] = {
        "",
        "AAECAwQFBgcICQoLDA0OD",     // 21 characters
        "AAECAwQFBgcICQoLDA0ODwA",   // 23
        "AAZAYvRHJuqIBWzVIB8NFc",    // the last character hides bits no secret has
        "AAECAwQFBgcICQoLDA0OD+",    // the standard alphabet
        "AAECAwQFBgcICQoLDA0ODw==",  // padding
        "AAECAwQFBgcICQoLDA0OD ",
    };
    for (const char* wrong : refused) EXPECT_FALSE(JoinSecret::read(wrong)) << wrong;
}

TEST(JoinSecret, EachIsNew) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) seen.insert(JoinSecret::make().text());
    EXPECT_EQ(seen.size(), 100u);
}

struct StoreFolder : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("tallyhive-secrets-" + std::to_string(::getpid()));
    fs::path file = folder / "Tallyhive" / "join-secrets";
    // Leaves no folder at all, so a test that does not create one also shows that the store makes
    // the missing directories itself.
    void SetUp() override { fs::remove_all(folder); }
    void TearDown() override {
        // One test takes the write permission away, and deleting what is in a folder needs it.
        // This overload throws when the folder is missing, so every test here must leave it in
        // place.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
};

TEST_F(StoreFolder, KeepsEachSessionsSecretForTheNextRunReadableByTheUserAlone) {
    const Uuid day1 = Uuid::random(), day2 = Uuid::random();
    std::error_code error;
    const JoinSecret first = JoinSecretStore(file).forSession(day1, error);
    ASSERT_FALSE(error) << error.message();
    const JoinSecret second = JoinSecretStore(file).forSession(day2, error);
    ASSERT_FALSE(error);
    EXPECT_NE(first, second);
    EXPECT_EQ(JoinSecretStore(file).forSession(day1, error), first) << "a desk going live again with the log";
    EXPECT_EQ(JoinSecretStore(file).forSession(day2, error), second);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StoreFolder, DropsLinesItCannotReadAndKeepsTheNewest) {
    fs::create_directories(file.parent_path());
    const Uuid kept = Uuid::random();
    const JoinSecret secret = JoinSecret::make();
    {
        std::ofstream out(file);
        out << "garbage\n" << Uuid::random().string() << " not-a-secret\n" << kept.string() << " " << secret.text() << "\n";
    }
    std::error_code error;
    EXPECT_EQ(JoinSecretStore(file).forSession(kept, error), secret);
    // With the session read above, this makes kept + 6 entries, six over the limit. That session
    // is the oldest, so it must be among those dropped.
    for (size_t i = 0; i < JoinSecretStore::kept + 5; ++i) JoinSecretStore(file).forSession(Uuid::random(), error);
    ASSERT_FALSE(error);
    const std::optional<std::string> text = readWholeFile(file, error);
    ASSERT_TRUE(text);
    EXPECT_EQ(static_cast<size_t>(std::count(text->begin(), text->end(), '\n')), JoinSecretStore::kept);
    EXPECT_EQ(text->find("garbage"), std::string::npos);
    // Asking for a dropped session makes a new secret, so a different one is the sign that the
    // line went. It comes after the count because asking may itself write to the file.
    EXPECT_NE(JoinSecretStore(file).forSession(kept, error), secret) << "the oldest went";
}

TEST_F(StoreFolder, SaysWhenItCannotKeepASecretAndStillGivesOne) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "running as a user no permission stops";
    std::error_code error;
    const JoinSecret secret = JoinSecretStore(file).forSession(Uuid::random(), error);
    EXPECT_TRUE(error);
    // The error speaks only of the keeping: the caller still gets a newly made secret to go on
    // with.
    EXPECT_NE(secret, JoinSecret{});
    EXPECT_TRUE(JoinSecretStore({}).forSession(Uuid::random(), error) != JoinSecret{});
    EXPECT_TRUE(error) << "nowhere to keep it";
}

}  // namespace
}  // namespace tallyhive
