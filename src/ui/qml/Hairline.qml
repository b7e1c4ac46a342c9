import QtQuick
import Tallyhive

// A one-point horizontal rule across the available width.
Rectangle {
    property bool dark: false
    implicitHeight: Style.hairline
    height: Style.hairline
    color: dark ? Style.grey(0.3) : Style.rule
}
