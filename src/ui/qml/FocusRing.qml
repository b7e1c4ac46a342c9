import QtQuick
import Tallyhive

// The style kit's sign of keyboard focus: a two-point frame just outside the control, ink on paper,
// white on the dark surfaces. Shown only while the keyboard, not the pointer, brought the focus.
Rectangle {
    property bool shown: false
    property bool dark: false

    objectName: "focusRing"
    visible: shown
    color: Style.clear
    border.width: Style.focusWidth
    border.color: dark ? Style.white : Style.ink
}
