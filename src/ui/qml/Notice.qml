import QtQuick
import Tallyhive

// A highlighted box with a title and a paragraph. It grows to show all of the text, never cutting it.
Item {
    id: notice
    property string title
    property string text
    property bool dark: false

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 2 * Style.itemGap

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Style.amber.r, Style.amber.g, Style.amber.b, notice.dark ? 0.14 : 0.22)
    }
    Rectangle {
        width: 4
        height: parent.height
        color: Style.amber
    }
    Column {
        id: column
        x: Style.sectionGap
        y: Style.itemGap
        width: notice.width - Style.sectionGap - Style.itemGap
        spacing: Style.paragraphGap
        Text {
            objectName: "noticeTitle"
            width: parent.width
            text: notice.title
            font: Style.mono(Style.labelSize, Font.Bold, Style.capsTracking)
            color: notice.dark ? Style.amber : Style.ink
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "noticeText"
            width: parent.width
            text: notice.text
            font: Style.mono(Style.bodySize)
            color: notice.dark ? Style.white : Style.ink
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Style.lineHeight(Style.bodySize, Style.noteLeading)
        }
    }
}
