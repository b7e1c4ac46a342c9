import QtQuick
import Tallyhive

// An inline chooser. The list opens in place, pushing what follows down; choosing a row sets
// `selection` to its value and closes the list. By keyboard: Tab reaches the header, Space or Return
// opens the list, Up and Down move through it, Return chooses, Escape closes it unchanged.
Item {
    id: dropdown
    property string label
    property var values: []
    property var selection
    property var title: function (value) { return String(value) }
    property bool dark: false
    property bool open: false
    // The row the keyboard is on while the list is open.
    property int keyRow: -1

    activeFocusOnTab: true
    onOpenChanged: keyRow = open ? Math.max(0, values.indexOf(selection)) : -1
    Keys.onPressed: function (event) {
        if (!dropdown.open) {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                    || event.key === Qt.Key_Down) {
                dropdown.open = true
                event.accepted = true
            }
            return
        }
        if (event.key === Qt.Key_Down) dropdown.keyRow = Math.min(dropdown.values.length - 1, dropdown.keyRow + 1)
        else if (event.key === Qt.Key_Up) dropdown.keyRow = Math.max(0, dropdown.keyRow - 1)
        else if (event.key === Qt.Key_Home) dropdown.keyRow = 0
        else if (event.key === Qt.Key_End) dropdown.keyRow = dropdown.values.length - 1
        else if (event.key === Qt.Key_Escape) dropdown.open = false
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            const value = dropdown.values[dropdown.keyRow]
            if (value !== undefined && value !== dropdown.selection) dropdown.selection = value
            dropdown.open = false
        } else return
        event.accepted = true
    }

    implicitWidth: 300
    implicitHeight: column.implicitHeight

    Rectangle {
        anchors.fill: parent
        color: dropdown.dark ? Style.grey(0.12) : Style.clear
    }
    Column {
        id: column
        width: dropdown.width
        spacing: 0

        MouseArea {
            objectName: "dropdownHeader"
            width: parent.width
            height: headerRow.implicitHeight + 2 * Style.dropdownInset
            onClicked: dropdown.open = !dropdown.open
            Text {
                id: headerLabel
                x: Style.dropdownInset
                anchors.verticalCenter: parent.verticalCenter
                text: dropdown.label
                font: Style.mono(Style.labelSize)
                color: dropdown.dark ? Style.grey(0.6) : Style.secondary
            }
            Row {
                id: headerRow
                anchors.right: parent.right
                anchors.rightMargin: Style.dropdownInset
                anchors.verticalCenter: parent.verticalCenter
                spacing: Style.inlineGap
                Text {
                    objectName: "dropdownTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: dropdown.title(dropdown.selection)
                    font: Style.mono(Style.titleSize, Font.DemiBold)
                    color: dropdown.dark ? Style.white : Style.ink
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: dropdown.open ? "\u25B4" : "\u25BE"
                    font: Style.mono(Style.labelSize, Font.DemiBold)
                    color: dropdown.dark ? Style.white : Style.ink
                }
            }
        }
        Repeater {
            model: dropdown.open ? dropdown.values : []
            delegate: MouseArea {
                id: row
                required property var modelData
                required property int index
                readonly property bool selected: modelData === dropdown.selection
                objectName: "dropdownRow:" + String(modelData)
                width: column.width
                height: rowText.implicitHeight + 2 * Style.dropdownRowPadding
                onClicked: {
                    if (!row.selected) dropdown.selection = row.modelData
                    dropdown.open = false
                }
                Rectangle {
                    anchors.fill: parent
                    color: row.selected ? (dropdown.dark ? Style.white : Style.ink) : Style.clear
                }
                Rectangle {
                    width: parent.width
                    height: Style.hairline
                    color: dropdown.dark ? Style.grey(0.35) : Style.rule
                }
                FocusRing {
                    anchors.fill: parent
                    anchors.margins: Style.focusInset
                    shown: dropdown.activeFocus && dropdown.keyRow === row.index
                    dark: row.selected !== dropdown.dark
                }
                Text {
                    id: rowText
                    x: Style.dropdownInset
                    anchors.verticalCenter: parent.verticalCenter
                    text: dropdown.title(row.modelData)
                    font: Style.mono(Style.largeSize, row.selected ? Font.Bold : Font.Normal)
                    color: row.selected !== dropdown.dark ? Style.white : Style.ink
                }
                Text {
                    visible: row.selected
                    anchors.right: parent.right
                    anchors.rightMargin: Style.dropdownInset
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2713"
                    font: Style.mono(Style.labelSize, Font.Bold)
                    color: dropdown.dark ? Style.ink : Style.white
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: Style.clear
        border.width: Style.hairline
        border.color: dropdown.dark ? Style.grey(0.35) : Style.rule
    }
    FocusRing {
        objectName: "dropdownFocus"
        anchors.fill: parent
        anchors.margins: -Style.focusOutset
        shown: dropdown.activeFocus && !dropdown.open
        dark: dropdown.dark
    }
}
