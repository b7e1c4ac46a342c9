import QtQuick
import QtQuick.Window
import Tallyhive

// Close, minimise and maximise for a window without a title strip, in the sidebar's look. Each box
// is 18 points and takes clicks over 26, the size of a desktop's title-bar buttons.
Row {
    id: buttons
    spacing: Style.inlineGap

    Repeater {
        model: [
            { glyph: "\u00D7", name: "close" },
            { glyph: "\u2013", name: "minimise" },
            { glyph: "+", name: "maximise" }
        ]
        delegate: Rectangle {
            required property var modelData
            objectName: "window-" + modelData.name
            width: Style.windowButtonSize
            height: Style.windowButtonSize
            color: area.pressed ? Style.grey(0.3) : Style.clear
            border.width: Style.hairline
            border.color: Style.grey(0.35)
            Text {
                anchors.centerIn: parent
                text: parent.modelData.glyph
                font: Style.mono(Style.glyphSize, Font.Bold)
                color: Style.grey(0.7)
            }
            MouseArea {
                id: area
                anchors.fill: parent
                anchors.margins: -Style.focusOutset
                onClicked: {
                    const window = buttons.Window.window
                    if (!window) return
                    if (parent.modelData.name === "close") window.close()
                    else if (parent.modelData.name === "minimise") window.showMinimized()
                    else if (window.visibility === Window.Maximized) window.showNormal()
                    else window.showMaximized()
                }
            }
        }
    }
}
