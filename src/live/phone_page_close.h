#pragma once

#include <QString>

#include <cstdint>

namespace tallyhive::PhonePageClose {

// The WebSocket close codes the phone page knows, with the reasons it shows (docs/phone-page.md).
inline constexpr uint16_t goingAway = 1001;
inline constexpr uint16_t helloFirst = 4000;
inline constexpr uint16_t otherSession = 4001;
inline constexpr uint16_t unreadable = 4002;
inline constexpr uint16_t tooLarge = 4003;
inline constexpr uint16_t tooMany = 4004;
inline constexpr uint16_t full = 4005;
inline constexpr uint16_t ended = 4006;
inline constexpr uint16_t scanAgain = 4007;

inline const QString helloFirstText = QStringLiteral("Say hello first.");
inline const QString otherSessionText = QStringLiteral("This code is for another session.");
inline const QString unreadableText = QStringLiteral("The log could not be read: ");
inline const QString tooLargeText = QStringLiteral("A message was too large.");
inline const QString tooManyText = QStringLiteral("Too many messages.");
inline const QString fullText = QStringLiteral("The laptop has too many phones connected.");
inline const QString endedText = QStringLiteral("The session has ended.");
// A hello without the proof that its sender holds the session's join secret.
inline const QString scanAgainText = QStringLiteral("Scan the code on the laptop again.");
inline const QString closingText = QStringLiteral("The laptop is closing.");

}  // namespace tallyhive::PhonePageClose
