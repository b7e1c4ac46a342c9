#pragma once

// A desktop editor run as a user runs it, on an X server and a session bus of the test's own, with
// a home of its own so that nothing of this machine's settings reaches it: Kdenlive and Shotcut
// open a project, and the copy they save of it shows what they made of it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tallyhive::testing {

class EditorUnderXvfb {
public:
    // An X server and a session bus in `home`, which becomes the editor's home folder.
    explicit EditorUnderXvfb(const std::filesystem::path& home);
    ~EditorUnderXvfb();
    EditorUnderXvfb(const EditorUnderXvfb&) = delete;
    EditorUnderXvfb& operator=(const EditorUnderXvfb&) = delete;

    // Empty when the display and the bus are up; otherwise what failed.
    const std::string& fault() const { return fault_; }

    // Starts `arguments` (the program first) on the display, in a process group of its own; its
    // output goes to `home`/editor.log. False when it could not start.
    bool start(const std::vector<std::string>& arguments);
    pid_t editor() const { return editor_; }
    bool editorRunning();

    // Runs a shell command line with the display, the bus and the home in its environment; its
    // exit status.
    int run(const std::string& commandLine) const;

    // Polls `done` every half second, giving up after `deadline`: true once it held. `step` runs
    // before each look (to ask the editor again to save, say).
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds deadline,
                 const std::function<void()>& step = {});

    // The end of the editor's output, for a failure's message.
    std::string logTail() const;

private:
    std::vector<std::string> environment() const;

    std::filesystem::path home_;
    std::filesystem::path sockets_;  // the runtime folder, and the temporary one in it
    std::string display_;
    std::string bus_;
    std::string fault_;
    pid_t server_ = -1;
    pid_t busDaemon_ = -1;
    pid_t editor_ = -1;
    std::string ended_;  // how the editor ended, once it did
};

}  // namespace tallyhive::testing
