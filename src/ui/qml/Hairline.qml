import QtQuick
import Tallyhive

// A one-point horizontal rule across the available width.
Rectangle {
    property bool dark: false
    implicitHeight: 1
    height: 1
    color: dark ? Style.grey(0.3) : Style.rule
}
