#pragma once

#include <string>
#include <vector>

#include "ui/presenters/desk_screen.h"

namespace tallyhive {

// One entry of the sidebar's step list, top to bottom.
struct Step {
    enum class Kind {
        title,      // a dark section label
        liveTitle,  // the section label behind a red dot
        text,       // a paragraph
        button,     // a dark MonoButton across the sidebar
        choice,     // the export format's dropdown; `text` is its label
    };
    // What a button asks of the desk model.
    enum class Action { none, chooseLogs, saveLog, exportSequence, mark, confirmEnd };

    Kind kind = Kind::text;
    std::string text;
    double gapAbove = 0;  // points between this entry and the one before it
    Action action = Action::none;
    bool filled = false;
    bool enabled = true;

    bool operator==(const Step&) const = default;
};

// The steps that fit the screen: an overview with no session, the after-the-shoot steps for an open
// session, and the live steps while a session runs. `canExport` and `isOwner` change only the buttons.
std::vector<Step> stepList(DeskScreen screen, bool canExport, bool isOwner);

}  // namespace tallyhive
