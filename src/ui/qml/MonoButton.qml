import QtQuick
import QtQuick.Templates as T
import Tallyhive

// The one button look: monospaced semibold label, square one-point border, filled or outlined, for
// paper or for a dark surface. Dimmed while pressed, faint and inert while disabled. Reached with
// Tab, pressed with Space or Return, and framed by the focus ring while it has the keyboard.
T.Button {
    id: control
    property bool filled: false
    property bool dark: false
    property real size: Style.bodySize

    leftPadding: size * 1.3
    rightPadding: size * 1.3
    topPadding: size
    bottomPadding: size
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: !enabled ? Style.disabledOpacity : down ? Style.pressedOpacity : 1
    hoverEnabled: false
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Text {
        text: control.text
        font: Style.mono(control.size, Font.DemiBold)
        color: control.filled ? (control.dark ? Style.ink : Style.white) : (control.dark ? Style.white : Style.ink)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        color: control.filled ? (control.dark ? Style.white : Style.ink) : Style.clear
        border.width: Style.hairline
        border.color: control.dark ? Style.grey(0.35) : Style.ink
        FocusRing {
            anchors.fill: parent
            anchors.margins: -Style.focusOutset
            shown: control.visualFocus
            dark: control.dark
        }
    }
}
