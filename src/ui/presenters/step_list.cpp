/*
 * Builds the sidebar's entries for the current screen, in the order they are shown. Small helpers
 * fill in a Step for each common kind, so the tables below state only the words, gaps and actions.
 * The result depends on the three arguments alone, and nothing is kept between calls.
 */
#include "ui/presenters/step_list.h"

namespace tallyhive {
namespace {

// The gap above a paragraph, and above the choice entry. Section titles get the larger titleGap,
// which separates one section from the next.
constexpr double textGap = 12;
constexpr double titleGap = 28;

// The defaults describe an entry that asks for nothing when used; the button helper passes its own
// action.
Step make(Step::Kind kind, std::string text, double gap, Step::Action action = Step::Action::none,
          bool filled = false, bool enabled = true) {
    Step step;
    step.kind = kind;
    step.text = std::move(text);
    step.gapAbove = gap;
    step.action = action;
    step.filled = filled;
    step.enabled = enabled;
    return step;
}

// `first` drops the gap, since the top entry has nothing above it to be set apart from.
Step title(std::string text, bool first = false) { return make(Step::Kind::title, std::move(text), first ? 0 : titleGap); }

Step text(std::string text) { return make(Step::Kind::text, std::move(text), textGap); }

Step button(std::string text, double gap, Step::Action action, bool filled = false, bool enabled = true) {
    return make(Step::Kind::button, std::move(text), gap, action, filled, enabled);
}

}  // namespace

std::vector<Step> stepList(DeskScreen screen, bool canExport, bool isOwner) {
    switch (screen) {
    case DeskScreen::welcome:
        return {
            title("01 / SET UP", true),
            text("Start a session here, or on a phone. Whoever starts it is the session owner."),
            title("02 / SHOOT"),
            text("The crew joins with a code and adds their cameras. Everything they record is logged against one "
                 "clock."),
            title("03 / SYNC"),
            text("Point each camera at its card folder and export. Premiere opens with every clip in place."),
        };
    case DeskScreen::session:
        // The buttons here sit 10 or 8 below the entry above, closer than a paragraph's 12.
        return {
            title("01 / SESSION LOG", true),
            text("Open the log sent from the phones. Several logs from one shoot combine into one."),
            button("ADD ANOTHER LOG", 10, Step::Action::chooseLogs),
            button("SAVE SESSION LOG", 8, Step::Action::saveLog),
            title("02 / CAMERA FOLDERS"),
            text("Point each camera at the folder its card was copied to."),
            // The choice says what the paragraph would: the window's smallest height has room for one of them.
            title("03 / EXPORT"),
            make(Step::Kind::choice, "FOR", textGap),
            button("EXPORT SYNC MAP", 8, Step::Action::exportSequence, canExport, canExport),
        };
    // Neither the MARK button nor the text depends on `canExport`; here only `isOwner` matters.
    case DeskScreen::live:
        return {
            make(Step::Kind::liveTitle, "LIVE / SESSION RUNNING", 0),
            text("Phones that scan the code appear here with their cameras. Keep this laptop open and awake."),
            button("MARK", 14, Step::Action::mark),
            text("Drops a marker on the timeline at this moment."),
            button(isOwner ? "END SESSION FOR EVERYONE" : "STOP WATCHING", titleGap, Step::Action::confirmEnd, true),
            text("Then point each camera at its card folder and export for Premiere."),
        };
    }
    // Reached only when `screen` matches none of the cases; the list is then empty.
    return {};
}

}  // namespace tallyhive
