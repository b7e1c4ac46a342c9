#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include "ui/presenters/recording_strip.h"

namespace tallyhive {

// One row of the session body as its QML delegate reads it, by role name (SessionRowView).
struct SessionBodyItem {
    enum Role {
        kindRole = Qt::UserRole,
        cardRole,
        gapAboveRole,
        textRole,
        cardNameRole,
        cardSubtitleRole,
        cardHasFolderRole,
        clipNameRole,
        clipStartRole,
        clipLengthRole,
        clipNoteRole,
        clipNoteToneRole,
        clipSlateRole,
    };

    QString kind;  // "syncMapHead", "chart", "cardHead", "folder", "reading", "warning", "noFiles", "clip", "cardEnd"
    int card = -1;
    double gapAbove = 0;
    QString text;
    QString cardName, cardSubtitle;  // a card's head only
    bool cardHasFolder = false;
    QString clipName, clipStart, clipLength, clipNote, clipSlate;  // a clip only
    int clipNoteTone = 0;

    bool operator==(const SessionBodyItem&) const = default;
    QVariant data(int role) const;
    static QHash<int, QByteArray> roleNames();
};

// One entry of the sidebar's step list as its QML delegate reads it (Sidebar).
struct StepItem {
    enum Role { kindRole = Qt::UserRole, textRole, gapAboveRole, actionRole, filledRole, activeRole, confirmsRole };

    QString kind;  // "title", "liveTitle", "text", "button"
    QString text;
    double gapAbove = 0;
    int action = 0;        // a Step::Action, for the presenter's runStep
    bool filled = false;   // a button's look
    bool active = true;    // a button that can be pressed
    bool confirms = false;  // the button asks before the session ends

    bool operator==(const StepItem&) const = default;
    QVariant data(int role) const;
    static QHash<int, QByteArray> roleNames();
};

// One camera of the live view as its QML delegate reads it (LiveCameraRowView).
struct LiveCameraItem {
    enum Role { nameRole = Qt::UserRole, subtitleRole, clipCountRole, statusRole, statusToneRole, rollingRole, stripRole };

    QString name, subtitle, clipCount, status;
    int statusTone = 0;
    bool rolling = false;
    RecordingStrip strip;

    bool operator==(const LiveCameraItem&) const = default;
    QVariant data(int role) const;
    static QHash<int, QByteArray> roleNames();
};

}  // namespace tallyhive
