#include <charconv>

#include "cli/arguments.h"
#include "cli/command_error.h"
#include "cli/commands.h"
#include "cli/page_host.h"
#include "cli/planned_session.h"
#include "cli/session_logs.h"
#include "cli/visible_text.h"
#include "os/desk_settings_file.h"
#include "os/lan_address.h"
#include "session/join_secret_store.h"
#include "session/session_link.h"

namespace tallyhive::Commands {
namespace {

// The port the desk serves its page on: its setting when that holds one.
uint16_t deskPort(const std::optional<std::string>& setting) {
    unsigned port = 0;
    if (setting) {
        const auto [end, error] = std::from_chars(setting->data(), setting->data() + setting->size(), port);
        if (error == std::errc() && end == setting->data() + setting->size() && port > 0 && port <= 65535)
            return static_cast<uint16_t>(port);
    }
    return SessionLink::pagePort;
}

}  // namespace

int link(std::span<const std::string> words, const Console& console) {
    static constexpr OptionSpec specs[] = {{.name = "host", .takesValue = true}};
    const Arguments args = Arguments::parse("link", words, specs);
    if (args.positionals.empty()) throw CommandError::usage("link", "give the session log (LOG).");
    std::optional<PageHost> host;
    if (std::optional<std::string> given = args.value("host")) {
        host = PageHost::parse(*given);
        if (!host)
            throw CommandError::usage("link", "--host takes ADDRESS or ADDRESS:PORT, as in --host 192.168.1.20:8443; got \"" +
                                                  *given + "\".");
    }
    const SessionLogs logs = SessionLogs::open(args.positionals);
    printOpeningNotes(logs, console);

    // The window's own choice: the address the user kept when it is still this machine's, else the
    // first of the network the phones share; the port the desk is set to serve on.
    const std::filesystem::path settings = DeskSettingsFile::location();
    auto setting = [&](std::string_view key) {
        return settings.empty() ? std::nullopt : DeskSettingsFile::valueIn(settings, key);
    };
    bool noNetwork = false;
    if (!host) {
        host = PageHost{LanAddress::chosen(LanAddress::candidates(), setting(SessionLink::pageAddressSetting).value_or("")), {}};
        noNetwork = host->address.empty();
        if (noNetwork) host->address = "127.0.0.1";
    }
    const uint16_t port = host->port.value_or(deskPort(setting(SessionLink::pagePortSetting)));
    const std::string origin = SessionLink::pageOrigin(host->address, port);

    // The secret the desk will serve the session with: a link that had another would be refused.
    const JoinSecretStore secrets(JoinSecretStore::defaultFile());
    std::error_code unkept;
    const JoinSecret secret = secrets.forSession(logs.doc.id, unkept);
    if (unkept)
        throw CommandError::input("Could not keep the session's join secret in " + secrets.file().string() + ": " +
                                  unkept.message() + ". Tallyhive Desk would not know the link, so none is printed.");

    // The link alone goes to standard output, for a script or a QR code maker; the words around it
    // to standard error.
    console.err << "Phones join \u201C" << visible(logs.doc.name) << "\u201D with this link, to the page Tallyhive Desk serves at "
                << origin << " while it hosts the session:\n";
    console.err.flush();
    console.out << SessionLink(logs.doc, secret).url(origin) << "\n";
    console.out.flush();
    if (noNetwork)
        console.err << "No network address was found on this machine, so the link names 127.0.0.1, which no phone can "
                       "reach. Join the phones' network, or give the laptop's address with --host ADDRESS.\n";
    return 0;
}

}  // namespace tallyhive::Commands
