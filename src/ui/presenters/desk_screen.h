#pragma once

namespace tallyhive {

// Which screen fills the main area of the desk window.
enum class DeskScreen { welcome, session, live };

// No session: welcome; a live session: the live view; otherwise the session screen.
constexpr DeskScreen deskScreen(bool hasDoc, bool isLive) {
    if (!hasDoc) return DeskScreen::welcome;
    return isLive ? DeskScreen::live : DeskScreen::session;
}

}  // namespace tallyhive
