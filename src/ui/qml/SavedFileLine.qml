import QtQuick
import Tallyhive

// Where a file of the session went ("LOG SAVED / folder/name"), shortened in the middle when too
// long, and SHOW, which selects it in the file manager. Hidden while there is no such file.
Row {
    id: saved
    property string line
    property string lineName
    property string showName
    signal show()

    visible: line !== ""
    spacing: Style.inlineGap
    Text {
        objectName: saved.lineName
        width: Math.min(implicitWidth, saved.width - showButton.width - Style.inlineGap)
        anchors.verticalCenter: parent.verticalCenter
        text: saved.line
        font: Style.mono(Style.labelSize)
        color: Style.secondary
        elide: Text.ElideMiddle
    }
    TextButton {
        id: showButton
        objectName: saved.showName
        anchors.verticalCenter: parent.verticalCenter
        text: "SHOW"
        size: Style.labelSize
        underline: true
        onClicked: saved.show()
    }
}
