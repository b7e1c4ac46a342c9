import QtQuick
import QtQuick.Templates as T
import Tallyhive

// The window's File menu: one command, also reached with Ctrl+O.
T.Popup {
    id: menu
    signal openLogs()

    padding: 0
    modal: false
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    implicitWidth: item.implicitWidth
    implicitHeight: item.implicitHeight

    background: Rectangle {
        color: Style.paper
        border.width: Style.hairline
        border.color: Style.ink
    }
    contentItem: MouseArea {
        id: item
        objectName: "openSessionLogItem"
        implicitWidth: itemRow.implicitWidth + 2 * Style.menuInset
        implicitHeight: itemRow.implicitHeight + 2 * Style.buttonGap
        onClicked: {
            menu.close()
            menu.openLogs()
        }
        Row {
            id: itemRow
            x: Style.menuInset
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2 * Style.itemGap
            Text { text: "Open Session Log..."; font: Style.mono(Style.bodySize, Font.DemiBold); color: Style.ink }
            Text { text: "Ctrl+O"; font: Style.mono(Style.bodySize); color: Style.secondary }
        }
    }
}
