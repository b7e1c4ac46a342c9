import QtQuick
import Tallyhive

// A small capitalised heading over a block; always one line.
Text {
    property bool dark: false
    font: Style.mono(Style.labelSize, Font.Medium, Style.sectionTracking)
    color: dark ? Style.grey(0.65) : Style.secondary
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignLeft
}
