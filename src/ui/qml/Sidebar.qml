import QtQuick
import QtQuick.Window
import Tallyhive

// The dark column at the left: window buttons and the File menu, the brand, the steps that fit the
// screen and their buttons, and the close button of an open session.
Rectangle {
    id: sidebar
    required property var desk
    signal confirmEndRequested()

    color: Style.ink

    // The window has no title strip: the sidebar's empty parts move it.
    MouseArea {
        anchors.fill: parent
        onPressed: if (sidebar.Window.window) sidebar.Window.window.startSystemMove()
    }

    WindowButtons {
        x: Style.panelPadding
        y: 5
    }
    TextButton {
        id: fileMenuButton
        objectName: "fileMenuButton"
        anchors.right: parent.right
        anchors.rightMargin: Style.panelPadding
        y: 9
        text: "FILE"
        size: Style.noteSize
        dark: true
        weight: Font.DemiBold
        letterSpacing: Style.sidebarTracking
        textColour: Style.grey(0.7)
        onClicked: fileMenu.open()
        FileMenu {
            id: fileMenu
            y: fileMenuButton.height + Style.lineGap
            x: fileMenuButton.width - width
            onOpenLogs: sidebar.desk.chooseLogs()
        }
    }

    Column {
        id: stepsColumn
        // An open export choice may reach down over the close button; it stays on top and takes the clicks.
        z: 1
        x: Style.panelPadding
        y: Style.screenTop
        width: sidebar.width - 2 * Style.panelPadding
        spacing: 0

        Text {
            objectName: "brand"
            text: "TALLYHIVE\nDESK"
            font: Style.mono(Style.brandSize, Font.Bold)
            color: Style.white
            lineHeightMode: Text.FixedHeight
            lineHeight: Style.lineHeight(Style.brandSize, Style.titleLeading)
        }
        Item { width: 1; height: Style.blockGap }
        Text {
            text: "CAMERA / SYNC MAP"
            font: Style.mono(Style.noteSize, Font.Normal, Style.sidebarTracking)
            color: Style.grey(0.6)
        }
        Item { width: 1; height: Style.headerBottom }
        Hairline { dark: true; width: parent.width }
        Item { width: 1; height: Style.headerBottom }

        Repeater {
            model: sidebar.desk.steps
            delegate: Column {
                id: step
                required property string kind
                required property string text
                required property real gapAbove
                required property int action
                required property bool filled
                required property bool active
                required property bool confirms
                width: stepsColumn.width
                Item { width: 1; height: step.gapAbove }
                SectionLabel {
                    objectName: "stepTitle"
                    visible: step.kind === "title"
                    width: parent.width
                    dark: true
                    text: step.text
                }
                Row {
                    visible: step.kind === "liveTitle"
                    spacing: Style.markGap
                    Rectangle { width: Style.markSize; height: Style.markSize; color: Style.recRed; anchors.verticalCenter: parent.verticalCenter }
                    SectionLabel { objectName: "stepTitle"; dark: true; text: step.text }
                }
                Text {
                    objectName: "stepText"
                    visible: step.kind === "text"
                    width: parent.width
                    text: step.text
                    font: Style.mono(Style.bodySize)
                    color: Style.grey(0.75)
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Style.lineHeight(Style.bodySize, Style.paragraphLeading)
                }
                Loader {
                    active: step.kind === "choice"
                    width: parent.width
                    sourceComponent: MonoDropdown {
                        objectName: "exportFormat"
                        dark: true
                        label: step.text
                        values: sidebar.desk.exportFormats
                        selection: sidebar.desk.exportFormat
                        title: function (value) { return sidebar.desk.exportFormatTitle(value) }
                        onSelectionChanged: sidebar.desk.chooseExportFormat(selection)
                    }
                }
                MonoButton {
                    objectName: "stepButton"
                    visible: step.kind === "button"
                    width: parent.width
                    dark: true
                    text: step.text
                    filled: step.filled
                    enabled: step.active
                    // The confirmation is the view's own state; every other button is a model call.
                    onClicked: {
                        if (step.confirms) sidebar.confirmEndRequested()
                        else sidebar.desk.runStep(step.action)
                    }
                }
            }
        }
    }

    Column {
        x: Style.panelPadding
        width: sidebar.width - 2 * Style.panelPadding
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Style.screenTop
        spacing: 0

        TextButton {
            objectName: "closeSession"
            visible: sidebar.desk.showClose
            text: "CLOSE SESSION"
            size: Style.noteSize
            weight: Font.Normal
            dark: true
            textColour: Style.grey(0.7)
            onClicked: sidebar.desk.closeSession()
        }
        Item { width: 1; height: Style.sectionGap }
        Hairline { dark: true; width: parent.width }
        Item { width: 1; height: Style.sectionGap }
        Text {
            objectName: "version"
            text: "v" + AppBrand.version + " / LOCAL ONLY"
            font: Style.mono(Style.fineSize)
            color: Style.grey(0.5)  // 4.8:1 on ink at 8 points
        }
    }
}
