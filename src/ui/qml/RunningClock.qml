import QtQuick
import Tallyhive

// The master clock's time of day, redrawn when its digits change (once a frame of the session's
// rate); it shrinks to half its size rather than leave its line.
Text {
    id: clock
    required property var desk
    property real size: Style.clockSize

    text: desk.runningClock
    font: Style.mono(size, Font.Bold, -size / 30)
    color: Style.ink
    wrapMode: Text.NoWrap
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: Math.round(size / 2)
}
