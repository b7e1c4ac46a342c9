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
    // What the recorder wrote of the take, under the name; empty for most clips.
    property string slate

    // A long note (what a clip's sound matched, why it could not be read) wraps rather than hide its end.
    implicitHeight: Math.max(nameColumn.implicitHeight, noteText.implicitHeight) + 2 * Style.lineGap

    Row {
        y: Style.lineGap
        spacing: Style.itemGap
        Column {
            id: nameColumn
            width: Style.clipNameWidth
            Text {
                id: nameText
                objectName: "clipName"
                width: parent.width
                text: clip.name
                font: Style.mono(Style.labelSize, Font.Medium)
                color: Style.ink
                elide: Text.ElideMiddle
            }
            Text {
                objectName: "clipSlate"
                width: parent.width
                visible: clip.slate !== ""
                text: clip.slate
                font: Style.mono(Style.noteSize)
                color: Style.secondary
                elide: Text.ElideRight
            }
        }
        Text {
            objectName: "clipStart"
            width: Style.clipStartWidth
            text: clip.start
            font: Style.mono(Style.labelSize)
            color: Style.ink
        }
        Text {
            objectName: "clipLength"
            width: Style.clipLengthWidth
            text: clip.length
            font: Style.mono(Style.labelSize)
            color: Style.secondary
        }
        Text {
            id: noteText
            objectName: "clipNote"
            width: Math.max(0, clip.width - Style.clipNameWidth - Style.clipStartWidth - Style.clipLengthWidth - 3 * Style.itemGap)
            anchors.verticalCenter: parent.verticalCenter
            text: clip.note
            font: Style.mono(Style.noteSize)
            color: Style.tone(clip.noteTone)
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }
    Hairline {
        y: clip.height - Style.hairline
        width: clip.width
    }
}
