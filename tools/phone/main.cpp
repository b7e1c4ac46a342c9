// tallyhive-phone: a phone of a live session over the real peer link, for tests, load runs and demos.

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/phone/phone.h"
#include "tools/phone/phone_options.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = tallyhive::phone::parseArguments(arguments);
    if (auto* problem = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "tallyhive-phone: %s\n%s", problem->c_str(), tallyhive::phone::usage);
        return 2;
    }
    auto& options = std::get<tallyhive::phone::Options>(parsed);
    if (options.help) {
        std::fputs(tallyhive::phone::usage, stdout);
        return 0;
    }
    // A test reading our output may go away first.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    tallyhive::phone::Phone phone(std::move(options));
    phone.run();
    return app.exec();
}
