#pragma once

// Stand-ins for what a desk model asks of the desktop, of the clock and of the disk, for headless
// tests and benchmarks: ports that decline every choice, a clock that stands still, and a folder scan
// the test may replace.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/card_folder_scan.h"
#include "desk/desk_model.h"
#include "desk/ports.h"
#include "live/master_clock_environment.h"
#include "live/phone_link.h"
#include "media/media_reader.h"

namespace tallyhive {

// Every dialog is cancelled, nothing is revealed, keep-awake holds nothing.
class NoPorts : public DeskPorts {
public:
    std::vector<std::filesystem::path> chooseLogs(const FileType&, std::string_view) override { return {}; }
    std::optional<std::filesystem::path> chooseFolder(std::string_view) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseSaveLocation(const FileType&, std::string_view,
                                                            std::string_view) override {
        return std::nullopt;
    }
    void reveal(const std::filesystem::path&) override {}
    AwakeToken keepAwake(std::string_view) override { return {}; }
    void release(AwakeToken) override {}
};

// Phones that never connect: broadcasts are counted, not kept, so that a long run costs nothing.
class NoPhones : public PhoneLink {
public:
    void start(const Uuid&, const JoinSecret&, Current) override {}
    void stop() override {}
    void broadcast(const SessionDoc&) override { ++broadcasts; }
    QStringList connected() const override { return {}; }
    void closeGracefully(int, std::function<void()> done) override {
        if (done) done();
    }
    // A phone sends `doc` over a connection that names it `from` (by default, no device).
    void deliver(const SessionDoc& doc, const PhoneSender& from = {}) { emit received(doc, from); }
    size_t broadcasts = 0;
};

// A clock that stands still where the test puts it and never runs delayed work.
class StillClock : public MasterClockEnvironment {
public:
    double now = 1'800'000'000;
    double systemNow() const override { return now; }
    void after(double, QObject*, std::function<void()>) override {}
    void every(double, QObject*, std::function<void()>) override {}
};

// The folder scan a model is built with, replaceable afterwards: each reading uses the scan set when
// it starts. Reads the real folder until told otherwise.
class ReplaceableScan {
public:
    DeskModel::FolderScan scan() const {
        return [state = state_](const std::filesystem::path& folder, const MediaReader::Progress& progress,
                                const std::atomic<bool>* cancel) {
            DeskModel::FolderScan now;
            {
                std::lock_guard lock(state->mutex);
                now = state->scan;
            }
            return now(folder, progress, cancel);
        };
    }
    void use(DeskModel::FolderScan scan) {
        std::lock_guard lock(state_->mutex);
        state_->scan = std::move(scan);
    }

private:
    struct State {
        std::mutex mutex;
        DeskModel::FolderScan scan = &scanCardFolder;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tallyhive
