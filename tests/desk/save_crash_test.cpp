/*
 * Runs the save loop program as a child process, kills it with SIGKILL after a random delay and
 * checks that the target file still decodes to one of the two logs in full. A pipe on the child's
 * standard output holds the delay back until the loop announces its start. The target is written
 * once before the rounds, so each later round starts from whatever the last kill left there.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <random>
#include <thread>

#include "desk_fixtures.h"
#include "session/session_doc.h"

extern char** environ;

namespace tallyhive {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// A log big enough that a save takes a while, so that kills land in the middle of writing.
SessionDoc bigLog(int recordings) {
    SessionDoc doc = session("CRASH TEST", 1'700'000'000, 1'700'090'000);
    Camera& camera = addCamera(doc, "CAM A");
    const Uuid id = camera.id;
    for (int i = 0; i < recordings; ++i) {
        // Recordings start 20 s apart and last 10 s: with 3000 of them the last stops 59,990 s in,
        // inside the session's 90,000 s.
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, doc.startedAt + i * 20, id));
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, doc.startedAt + i * 20 + 10, id));
    }
    sortEvents(doc.events);
    return doc;
}

TEST(DeskModelSaveCrash, AKilledSaveLeavesEitherTheOldOrTheNewLog) {
    TempFolder folder;
    const SessionDoc older = bigLog(3000);
    SessionDoc newer = older;
    // The newer log is a copy, so only these markers set it apart: a file equal to neither log is
    // a mixture or damaged.
    for (int i = 0; i < 3000; ++i)
        addMarker(newer, older.startedAt + i * 20 + 5, "MARK " + std::to_string(i + 1));
    const fs::path logA = writeLog(folder / "a.tallyhive", older);
    const fs::path logB = writeLog(folder / "b.tallyhive", newer);
    const fs::path target = writeLog(folder / "target.tallyhive", older);

    // The fixed seed repeats the same delays in each run; where a kill lands still depends on the
    // machine.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayMs(0, 100);
    int sawOlder = 0, sawNewer = 0;
    for (int round = 0; round < 40; ++round) {
        std::string program = DESK_SAVE_LOOP;
        std::string a0 = program, a1 = target.string(), a2 = logA.string(), a3 = logB.string();
        // These pointers lead into the four strings above, which must stay alive and unchanged
        // until the spawn returns.
        char* args[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, ready[0]);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        ASSERT_EQ(spawned, 0);
        char line[8] = {};
        // With the parent's write end closed, a child that exits without a word gives end of file
        // here instead of blocking the read for ever.
        const bool started = ::read(ready[0], line, sizeof line) > 0;
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child is reaped before the checks on its start and status, so a failed one leaves no
        // process behind.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started) << "the save loop did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop stopped by itself with " << WEXITSTATUS(status);

        SessionDoc found;
        ASSERT_NO_THROW(found = SessionDoc::decode(readBytes(target))) << "round " << round;
        if (found == older)
            ++sawOlder;
        else if (found == newer)
            ++sawNewer;
        else
            ADD_FAILURE() << "round " << round << ": the file is neither log";
    }
    // The kills landed at different points of the loop.
    EXPECT_GT(sawOlder, 0);
    EXPECT_GT(sawNewer, 0);
}

}  // namespace
}  // namespace tallyhive
