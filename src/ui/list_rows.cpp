/*
 * Hands the rows of three lists, the session body, the step list and the live cameras, to their
 * QML delegates. A view takes the names its delegate binds to from roleNames(), then calls data()
 * with the matching number for each value. A new field therefore needs an enum entry, a case in
 * data() and a name in roleNames(), or the delegate cannot read it.
 */
#include "ui/list_rows.h"

#include "ui/recording_strip_item.h"

namespace tallyhive {

QVariant SessionBodyItem::data(int role) const {
    switch (static_cast<Role>(role)) {
    case kindRole: return kind;
    case cardRole: return card;
    case gapAboveRole: return gapAbove;
    case textRole: return text;
    case cardNameRole: return cardName;
    case cardSubtitleRole: return cardSubtitle;
    case cardHasFolderRole: return cardHasFolder;
    case clipNameRole: return clipName;
    case clipStartRole: return clipStart;
    case clipLengthRole: return clipLength;
    case clipNoteRole: return clipNote;
    case clipNoteToneRole: return clipNoteTone;
    case clipSlateRole: return clipSlate;
    }
    // Roles start at Qt::UserRole, so one of Qt's own such as Qt::DisplayRole matches no case and
    // gets an invalid QVariant, which tells the view there is no such value.
    return {};
}

QHash<int, QByteArray> SessionBodyItem::roleNames() {
    return {{kindRole, "kind"},
            {cardRole, "card"},
            {gapAboveRole, "gapAbove"},
            {textRole, "text"},
            {cardNameRole, "cardName"},
            {cardSubtitleRole, "cardSubtitle"},
            {cardHasFolderRole, "cardHasFolder"},
            {clipNameRole, "clipName"},
            {clipStartRole, "clipStart"},
            {clipLengthRole, "clipLength"},
            {clipNoteRole, "clipNote"},
            {clipNoteToneRole, "clipNoteTone"},
            {clipSlateRole, "clipSlate"}};
}

QVariant StepItem::data(int role) const {
    switch (static_cast<Role>(role)) {
    case kindRole: return kind;
    case textRole: return text;
    case gapAboveRole: return gapAbove;
    case actionRole: return action;
    case filledRole: return filled;
    case activeRole: return active;
    case confirmsRole: return confirms;
    }
    return {};
}

QHash<int, QByteArray> StepItem::roleNames() {
    return {{kindRole, "kind"},     {textRole, "text"},     {gapAboveRole, "gapAbove"}, {actionRole, "action"},
            {filledRole, "filled"}, {activeRole, "active"}, {confirmsRole, "confirms"}};
}

QVariant LiveCameraItem::data(int role) const {
    switch (static_cast<Role>(role)) {
    case nameRole: return name;
    case subtitleRole: return subtitle;
    case clipCountRole: return clipCount;
    case statusRole: return status;
    case statusToneRole: return statusTone;
    case rollingRole: return rolling;
    // QVariant has no constructor for a RecordingStrip, so fromValue() wraps it as a custom type
    // and the delegate gets the whole strip as one value.
    case stripRole: return QVariant::fromValue(strip);
    }
    return {};
}

QHash<int, QByteArray> LiveCameraItem::roleNames() {
    return {{nameRole, "name"},         {subtitleRole, "subtitle"}, {clipCountRole, "clipCount"}, {statusRole, "status"},
            {statusToneRole, "statusTone"}, {rollingRole, "rolling"}, {stripRole, "strip"}};
}

}  // namespace tallyhive
