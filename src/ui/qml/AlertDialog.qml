import QtQuick
import Tallyhive

// A modal alert over the window: title, message and its buttons. Escape or a click beside the box
// dismisses it.
Item {
    id: alert
    property bool shown: false
    property string title
    property string message
    property string confirmText: "OK"
    property string cancelText: ""
    // A second way out besides cancelling, shown left of the confirming button.
    property string otherText: ""
    property bool destructive: false
    signal confirmed()
    signal dismissed()
    signal other()

    visible: shown
    z: 100
    onShownChanged: if (shown) box.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Style.ink.r, Style.ink.g, Style.ink.b, 0.35)
    }
    // Modal for drops too: whatever is dragged over the window while the alert is up is refused.
    DropArea {
        objectName: "alertDrop"
        anchors.fill: parent
        onEntered: function (drag) { drag.accept(Qt.IgnoreAction) }
        onDropped: function (drop) { drop.accepted = false }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: alert.dismissed()
        onWheel: function (wheel) { wheel.accepted = true }
    }
    Rectangle {
        id: box
        objectName: "alertBox"
        width: Math.min(Style.dialogWidth, alert.width - 2 * Style.pageMargin)
        height: content.implicitHeight + 2 * Style.dialogPadding
        anchors.centerIn: parent
        color: Style.paper
        border.width: Style.hairline
        border.color: Style.ink
        focus: true
        Keys.onEscapePressed: alert.dismissed()
        // Return never takes a destructive step: that one needs its button.
        Keys.onReturnPressed: if (!alert.destructive) alert.confirmed()

        MouseArea { anchors.fill: parent }
        Column {
            id: content
            x: Style.dialogPadding
            y: Style.dialogPadding
            width: box.width - 2 * Style.dialogPadding
            spacing: Style.blockGap
            Text {
                objectName: "alertTitle"
                width: parent.width
                text: alert.title
                font: Style.mono(Style.titleSize, Font.Bold)
                color: Style.ink
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "alertMessage"
                width: parent.width
                text: alert.message
                font: Style.mono(Style.bodySize)
                color: Style.ink
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: Style.lineHeight(Style.bodySize, Style.noteLeading)
            }
            Row {
                anchors.right: parent.right
                spacing: Style.buttonGap
                MonoButton {
                    objectName: "alertCancel"
                    visible: alert.cancelText !== ""
                    text: alert.cancelText
                    onClicked: alert.dismissed()
                }
                MonoButton {
                    objectName: "alertOther"
                    visible: alert.otherText !== ""
                    text: alert.otherText
                    onClicked: alert.other()
                }
                MonoButton {
                    objectName: "alertConfirm"
                    text: alert.confirmText
                    filled: true
                    onClicked: alert.confirmed()
                }
            }
        }
    }
}
