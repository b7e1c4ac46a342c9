/*
 * Words the wait for the phones' final logs after a session ends, and the report on those that did
 * not come. Both sides work from the same list of phones: the waiting texts take the ones not
 * marked missing, the closing alert the ones that are. An empty result means there is nothing to
 * say, so callers can test for that instead of counting phones themselves.
 */
#include "ui/presenters/final_log_notice.h"

#include <cstdio>

namespace tallyhive {
namespace {

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The last name gets " and ", the ones before it a comma: "A", "A and B", "A, B and C".
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

std::string boundText(int seconds) {
    // Only whole minutes from two up are told in minutes, so the plural always fits: 600 gives "10
    // minutes", while 60 and 90 stay "60 seconds" and "90 seconds".
    if (seconds >= 120 && seconds % 60 == 0) return std::to_string(seconds / 60) + " minutes";
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::vector<std::string> awaitedNames(const std::vector<FinalLogPhone>& phones) {
    std::vector<std::string> names;
    for (const FinalLogPhone& phone : phones) {
        // A phone marked missing is no longer waited for; finalLogsMissing() reports it.
        if (phone.missing) continue;
        std::string name = phone.name.empty() ? std::string("PHONE") : phone.name;
        // The amount is added only once something has arrived, so a phone that has sent nothing is
        // not shown with "0 bytes so far".
        if (phone.received > 0) name += " (" + byteCount(phone.received) + " so far)";
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

std::string byteCount(int64_t bytes) {
    char text[32];
    // Units are decimal. Kilobytes are rounded to the nearest by adding 500 before the division:
    // 1,499 bytes give 1 KB and 1,500 give 2 KB. Megabytes keep one decimal, so 2,340,000 gives
    // "2.3 MB".
    if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1'000)
        std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>((bytes + 500) / 1000));
    else
        std::snprintf(text, sizeof text, "%lld byte%s", static_cast<long long>(bytes), bytes == 1 ? "" : "s");
    return text;
}

std::string finalLogsWaitingLine(const std::vector<FinalLogPhone>& phones, int boundSeconds) {
    const std::vector<std::string> names = awaitedNames(phones);
    // Nobody is awaited, so there is no line to print.
    if (names.empty()) return {};
    const bool one = names.size() == 1;
    return std::string("Waiting for the final log") + (one ? " of " : "s of ") + listed(names) + ", for as long as " +
           (one ? "it still arrives" : "they still arrive") + " (at most " + boundText(boundSeconds) +
           "). Press Ctrl-C again to stop waiting.";
}

AlertText finalLogsWaiting(const std::vector<FinalLogPhone>& phones, int boundSeconds) {
    const std::vector<std::string> names = awaitedNames(phones);
    // An AlertText with all its texts empty stands for no alert.
    if (names.empty()) return {};
    return AlertText{
        names.size() == 1 ? "WAITING FOR A PHONE'S LOG" : "WAITING FOR THE PHONES' LOGS",
        "The session has ended. Tallyhive Desk quits once the final log" + std::string(names.size() == 1 ? " of " : "s of ") +
            listed(names) + (names.size() == 1 ? " is in, waiting for as long as it still arrives"
                                               : " are in, waiting for as long as they still arrive") +
            " (at most " + boundText(boundSeconds) + ").",
        "STOP WAITING",
        {}};
}

std::string missingFinalLogText(const FinalLogPhone& phone) {
    // A phone without a name still needs a word in the sentence, the same one the waiting texts
    // use.
    const std::string name = phone.name.empty() ? std::string("PHONE") : phone.name;
    return "The final log of " + name + " did not arrive, so this laptop's log may miss its last events. " +
           (phone.page ? "Collect it from that phone: DOWNLOAD LOG on its phone page saves it."
                       : "Collect it from that phone: the log its Tallyhive app keeps.") +
           " Then combine it with this session's log.";
}

AlertText finalLogsMissing(const std::vector<FinalLogPhone>& phones) {
    std::string message;
    int missing = 0;
    for (const FinalLogPhone& phone : phones) {
        if (!phone.missing) continue;
        // A blank line goes between two phones' paragraphs, not before the first.
        if (!message.empty()) message += "\n\n";
        message += missingFinalLogText(phone);
        ++missing;
    }
    // The count also picks the singular or plural title below.
    if (missing == 0) return {};
    return AlertText{missing == 1 ? "A FINAL LOG IS MISSING" : "FINAL LOGS ARE MISSING", message, "QUIT", {}};
}

}  // namespace tallyhive
