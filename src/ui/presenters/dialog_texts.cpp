/*
 * Supplies the wording of three alerts as plain values, leaving it to the caller to show them and
 * act on the button. Ownership of the session picks the text, since ending it affects every phone
 * while leaving affects only this laptop.
 */
#include "ui/presenters/dialog_texts.h"

namespace tallyhive {

AlertText importReportAlert(const std::vector<std::string>& lines) {
    std::string message;
    for (const std::string& line : lines) {
        // The separator goes in front of every line but the first, so two lines A and B give A, a
        // blank line, B.
        if (!message.empty()) message += "\n\n";
        message += line;
    }
    message += "\n\nNothing was replaced.";
    return {"Log combined", message, "OK", ""};
}

AlertText endConfirmation(bool isOwner) {
    if (isOwner)
        return {"End the session for everyone?",
                "You started this session. Every connected phone stops logging and sends its log here. The log is "
                "kept, ready for the card dumps.",
                "End for everyone", ""};
    return {"Stop watching this session?", "Only this laptop stops. The session carries on for everyone else.",
            "Stop watching", ""};
}

// The confirming button is the one that keeps the session running; quitting is the other button.
AlertText quitWhileLive(bool isOwner) {
    if (isOwner)
        return {"End the live session for everyone?",
                "Keep hosting and the phones stay linked and the automatic copy keeps being saved; the window "
                "comes back from the tray or the next launch. Quit ends the session for every phone and sends "
                "them the finished log.",
                "Keep hosting", "Quit"};
    return {"Stop watching this live session?",
            "Keep watching and this laptop keeps receiving the phones' logs without the window; it comes back "
            "from the tray or the next launch. Quit stops watching here; the session carries on for everyone else.",
            "Keep watching", "Quit"};
}

}  // namespace tallyhive
