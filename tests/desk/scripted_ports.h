/*
 * Stands in for the desktop's dialogs and services in tests. Each chooser first records its
 * question, then takes the next answer from its own queue, so a test queues answers before it
 * triggers the action and reads the questions afterwards. Revealed files and keep-awake requests
 * are only noted down, with no effect on the desktop.
 */
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desk/ports.h"

namespace tallyhive {

// Desktop ports that answer from a script and remember every question. An empty script answers
// every chooser with a cancel.
class ScriptedPorts : public DeskPorts {
public:
    struct Question {
        std::string chooser;  // "logs", "folder" or "save"
        std::optional<FileType> type;
        std::string name;  // the proposed file name (save only)
        std::string prompt;
        bool operator==(const Question&) const = default;
    };

    // Answers are used up from the front, one per question. A queued empty list or nullopt reads
    // the same to the caller as an exhausted queue.
    std::deque<std::vector<std::filesystem::path>> logAnswers;
    std::deque<std::optional<std::filesystem::path>> folderAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;

    std::vector<Question> questions;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> awakeReasons;
    // Releasing a token doesn't take it out of this list: what is still held is this list less the
    // released one.
    std::vector<AwakeToken> held;
    std::vector<AwakeToken> released;

    std::vector<std::filesystem::path> chooseLogs(const FileType& type, std::string_view prompt) override {
        questions.push_back({"logs", type, "", std::string(prompt)});
        return take(logAnswers, std::vector<std::filesystem::path>{});
    }
    std::optional<std::filesystem::path> chooseFolder(std::string_view prompt) override {
        questions.push_back({"folder", std::nullopt, "", std::string(prompt)});
        return take(folderAnswers, std::optional<std::filesystem::path>{});
    }
    std::optional<std::filesystem::path> chooseSaveLocation(const FileType& type, std::string_view name,
                                                            std::string_view prompt) override {
        questions.push_back({"save", type, std::string(name), std::string(prompt)});
        return take(saveAnswers, std::optional<std::filesystem::path>{});
    }
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
    AwakeToken keepAwake(std::string_view reason) override {
        awakeReasons.emplace_back(reason);
        // Counting up before use makes the first token 1, and gives each request a token of its
        // own.
        held.push_back(AwakeToken{++lastToken_});
        return held.back();
    }
    void release(AwakeToken token) override { released.push_back(token); }

private:
    // T is deduced from both arguments, so the cancel value must have exactly the queue's element
    // type; that is why callers spell out the empty optional or vector.
    template <class T>
    static T take(std::deque<T>& answers, T cancel) {
        if (answers.empty()) return cancel;
        // Moved out before the pop, which destroys the front element.
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    uint64_t lastToken_ = 0;
};

}  // namespace tallyhive
