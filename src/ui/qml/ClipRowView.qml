import QtQuick
import Tallyhive

// One clip of a camera card: file name, start timecode, length, and how it was placed or why not.
Item {
    id: clip
    property string name
    property string start
    property string length
    property string note
    property int noteTone: 1

    implicitHeight: nameText.implicitHeight + 2 * Style.lineGap

    Row {
        y: Style.lineGap
        spacing: Style.itemGap
        Text {
            id: nameText
            objectName: "clipName"
            width: 190
            text: clip.name
            font: Style.mono(10, Font.Medium)
            color: Style.ink
            elide: Text.ElideMiddle
        }
        Text {
            objectName: "clipStart"
            width: 96
            text: clip.start
            font: Style.mono(10)
            color: Style.ink
        }
        Text {
            objectName: "clipLength"
            width: 60
            text: clip.length
            font: Style.mono(10)
            color: Style.secondary
        }
        Text {
            objectName: "clipNote"
            width: Math.max(0, clip.width - 190 - 96 - 60 - 3 * Style.itemGap)
            anchors.verticalCenter: parent.verticalCenter
            text: clip.note
            font: Style.mono(9)
            color: Style.tone(clip.noteTone)
            elide: Text.ElideRight
        }
    }
    Hairline {
        y: clip.height - 1
        width: clip.width
    }
}
