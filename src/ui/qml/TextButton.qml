import QtQuick
import QtQuick.Templates as T
import Tallyhive

// A plain text button ("SHOW", "CLOSE SESSION", "FILE"): mono text, reachable with Tab and
// pressed with Space or Return, framed by the focus ring while it has the keyboard.
T.Button {
    id: control
    property real size: Style.labelSize
    property color textColour: Style.ink
    property bool underline: false
    property int weight: Font.Bold
    property real letterSpacing: 0
    property bool dark: false

    padding: 0
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    hoverEnabled: false
    focusPolicy: Qt.StrongFocus
    opacity: down ? Style.pressedOpacity : 1
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: control.text
        font.family: Style.monoFamily
        font.pixelSize: control.size
        font.weight: control.weight
        font.underline: control.underline
        font.letterSpacing: control.letterSpacing
        color: control.textColour
    }
    background: Item {
        implicitWidth: 1
        implicitHeight: 1
        FocusRing {
            anchors.fill: parent
            anchors.margins: -Style.focusOutset
            shown: control.visualFocus
            dark: control.dark
        }
    }
    // A wider target than the letters.
    containmentMask: Item {
        x: -Style.hitOutset
        y: -Style.hitOutset
        width: control.width + 2 * Style.hitOutset
        height: control.height + 2 * Style.hitOutset
    }
}
