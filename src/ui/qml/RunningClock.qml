import QtQuick
import Tallyhive

// The master clock's time of day, redrawn on every display frame; it shrinks to half its size
// rather than leave its line.
Text {
    id: clock
    required property var desk
    property real size: 32

    text: desk.runningClockText()
    font: Style.mono(size, Font.Bold, -size / 30)
    color: Style.ink
    wrapMode: Text.NoWrap
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: Math.round(size / 2)

    FrameAnimation {
        running: clock.visible
        onTriggered: clock.text = clock.desk.runningClockText()
    }
}
