import QtQuick
import Tallyhive

// One camera of a live session: its status dot, name, subtitle, clip count and status, and the strip
// of its recordings so far.
Rectangle {
    id: camera
    required property string name
    required property string subtitle
    required property string clipCount
    required property string status
    required property int statusTone
    required property bool rolling
    required property var strip

    implicitHeight: column.implicitHeight + 2 * Style.cardPadding
    height: implicitHeight
    color: Style.cardTint
    border.width: Style.hairline
    border.color: rolling ? Style.recRed : Style.rule

    Column {
        id: column
        x: Style.cardPadding
        y: Style.cardPadding
        width: camera.width - 2 * Style.cardPadding
        spacing: Style.stripGap
        Item {
            width: parent.width
            height: nameText.implicitHeight
            Rectangle {
                objectName: "statusDot"
                width: Style.statusDotSize
                height: Style.statusDotSize
                radius: Style.statusDotSize / 2
                anchors.verticalCenter: nameText.verticalCenter
                color: camera.rolling ? Style.recRed : Style.clear
                border.width: Style.hairline
                border.color: camera.rolling ? Style.recRed : Style.grey(0.5)
            }
            Text {
                id: nameText
                objectName: "cameraName"
                x: Style.statusDotSize + Style.inlineGap
                text: camera.name
                font: Style.mono(Style.cameraNameSize, Font.Bold)
                color: Style.ink
            }
            Text {
                objectName: "cameraSubtitle"
                x: nameText.x + nameText.implicitWidth + Style.inlineGap
                width: Math.max(0, statusText.x - x - Style.inlineGap - (countText.visible ? countText.implicitWidth + Style.inlineGap : 0))
                anchors.baseline: nameText.baseline
                text: camera.subtitle
                font: Style.mono(Style.noteSize)
                color: Style.secondary
                elide: Text.ElideRight
            }
            Text {
                id: countText
                objectName: "clipCount"
                visible: camera.clipCount !== ""
                anchors.right: statusText.left
                anchors.rightMargin: Style.inlineGap
                anchors.baseline: nameText.baseline
                text: camera.clipCount
                font: Style.mono(Style.noteSize)
                color: Style.secondary
            }
            Text {
                id: statusText
                objectName: "cameraStatus"
                anchors.right: parent.right
                anchors.baseline: nameText.baseline
                text: camera.status
                font: Style.mono(Style.bodySize, Font.DemiBold)
                color: Style.tone(camera.statusTone)
            }
        }
        RecordingStripView {
            objectName: "strip"
            width: parent.width
            height: Style.stripHeight
            strip: camera.strip
        }
    }
}
