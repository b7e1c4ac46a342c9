#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::lab {

class PeerLab;

// Runs Qt's event loop until `done` holds or `ms` have passed; true when it holds.
bool waitUntil(const std::function<bool()>& done, int ms);

// A tallyhive-phone process on one host of the lab, its output collected line by line.
class PhoneProcess {
public:
    PhoneProcess(const PeerLab& lab, int host, const QStringList& arguments);
    ~PhoneProcess();  // kills it if it still runs
    PhoneProcess(const PhoneProcess&) = delete;
    PhoneProcess& operator=(const PhoneProcess&) = delete;

    // Every line so far.
    std::vector<std::string> lines();
    // The first line so far that starts with `prefix`, waiting up to `ms` for one.
    std::optional<std::string> waitForLine(std::string_view prefix, int ms);
    // The number of lines so far that start with `prefix`.
    size_t count(std::string_view prefix);
    bool waitForExit(int ms);
    int exitCode() const;
    void kill();
    // Sends it `signal` (SIGSTOP, SIGCONT).
    void signal(int signal);
    // What it wrote to its standard error.
    std::string errors();

private:
    void collect();

    std::unique_ptr<QProcess> process_;
    std::string pending_;
    std::vector<std::string> lines_;
};

}  // namespace tallyhive::lab
