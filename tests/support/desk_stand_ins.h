#pragma once

// Stand-ins for what a desk model asks of the desktop and of the clock, for headless tests and
// benchmarks: ports that decline every choice, and a clock that stands still.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "desk/ports.h"
#include "live/master_clock_environment.h"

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

// A clock that stands still where the test puts it and never runs delayed work.
class StillClock : public MasterClockEnvironment {
public:
    double now = 1'800'000'000;
    double systemNow() const override { return now; }
    void after(double, QObject*, std::function<void()>) override {}
    void every(double, QObject*, std::function<void()>) override {}
};

}  // namespace tallyhive
