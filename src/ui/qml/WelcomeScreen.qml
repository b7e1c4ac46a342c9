import QtQuick
import QtQuick.Templates as T
import Tallyhive

// No session open: the advice, and the two ways in (start a live session, or open a finished one).
Flickable {
    id: screen
    required property var desk
    required property var viewState

    contentWidth: width
    contentHeight: column.implicitHeight + 2 * Style.pageMargin
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    T.ScrollBar.vertical: MonoScrollBar {}

    WheelScroller {
        // On the flickable itself, not in its moving content.
        parent: screen
        anchors.fill: parent
        flick: screen
    }

    Column {
        id: column
        x: Style.pageMargin
        y: Style.pageMargin
        width: screen.width - 2 * Style.pageMargin
        spacing: Style.blockGap

        Text {
            text: "SESSION / NONE"
            font: Style.mono(Style.labelSize, Font.Normal, Style.kickerTracking)
            color: Style.secondary
        }
        Text {
            objectName: "welcomeTitle"
            text: "Every clip,\nalready in place."
            font: Style.mono(Style.welcomeTitleSize, Font.Bold, Style.displayTracking)
            color: Style.ink
            lineHeightMode: Text.FixedHeight
            lineHeight: Style.lineHeight(Style.welcomeTitleSize, Style.titleLeading)
        }
        Text {
            objectName: "message"
            visible: screen.desk.message !== ""
            width: parent.width
            text: screen.desk.message
            font: Style.mono(Style.bodySize, Font.DemiBold)
            color: Style.orangeText
            wrapMode: Text.Wrap
        }
        Notice {
            objectName: "beforeYouShoot"
            width: Math.min(2 * Style.welcomeBoxWidth + Style.sectionGap, parent.width)
            title: "BEFORE YOU SHOOT"
            text: Advice.freeRun
        }
        Row {
            id: boxes
            spacing: Style.sectionGap
            readonly property real boxWidth: Math.min(Style.welcomeBoxWidth, (column.width - spacing) / 2)

            Rectangle {
                id: shootBox
                objectName: "onTheShoot"
                width: boxes.boxWidth
                height: shootColumn.implicitHeight + 2 * Style.boxPadding
                color: Style.clear
                border.width: Style.hairline
                border.color: Style.ink
                Column {
                    id: shootColumn
                    x: Style.boxPadding
                    y: Style.boxPadding
                    width: parent.width - 2 * Style.boxPadding
                    spacing: Style.itemGap
                    Text { text: "ON THE SHOOT"; font: Style.mono(Style.labelSize, Font.Normal, Style.boxKickerTracking); color: Style.secondary }
                    Text { text: "SET UP A SESSION"; font: Style.mono(Style.boxTitleSize, Font.Bold); color: Style.ink }
                    Text {
                        width: parent.width
                        text: "You are the session owner. Phones join by scanning a code on this screen, and every camera they add appears here live."
                        font: Style.mono(Style.bodySize)
                        color: Style.secondary
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Style.lineHeight(Style.bodySize, Style.paragraphLeading)
                    }
                    Rectangle {
                        width: parent.width
                        height: nameField.implicitHeight + 2 * Style.itemGap
                        color: Style.clear
                        border.width: Style.hairline
                        border.color: Style.rule
                        TextInput {
                            id: nameField
                            objectName: "sessionName"
                            x: Style.itemGap
                            width: parent.width - 2 * Style.itemGap
                            anchors.verticalCenter: parent.verticalCenter
                            text: screen.viewState.name
                            onTextEdited: screen.viewState.name = text
                            font: Style.mono(Style.largeSize, Font.DemiBold)
                            color: Style.ink
                            selectionColor: Style.ink
                            selectedTextColor: Style.white
                            clip: true
                            selectByMouse: true
                            Text {
                                visible: nameField.text === ""
                                text: "SESSION NAME"
                                font: nameField.font
                                color: Style.secondary
                            }
                        }
                    }
                    MonoDropdown {
                        objectName: "frameRate"
                        width: parent.width
                        label: "FRAME RATE"
                        values: screen.desk.rates
                        selection: screen.viewState.fps
                        title: function (value) { return screen.desk.rateTitle(value) }
                        onSelectionChanged: screen.viewState.fps = selection
                    }
                    MonoButton {
                        objectName: "startSession"
                        width: parent.width
                        text: "START SESSION"
                        filled: true
                        size: Style.largeSize
                        onClicked: screen.desk.startLive(screen.viewState.name, screen.viewState.fps)
                    }
                }
            }
            Rectangle {
                objectName: "afterTheShoot"
                width: boxes.boxWidth
                height: afterColumn.implicitHeight + 2 * Style.boxPadding
                color: Style.clear
                border.width: Style.hairline
                border.color: Style.rule
                Column {
                    id: afterColumn
                    x: Style.boxPadding
                    y: Style.boxPadding
                    width: parent.width - 2 * Style.boxPadding
                    spacing: Style.itemGap
                    Text { text: "AFTER THE SHOOT"; font: Style.mono(Style.labelSize, Font.Normal, Style.boxKickerTracking); color: Style.secondary }
                    Text { text: "BUILD THE SYNC MAP"; font: Style.mono(Style.boxTitleSize, Font.Bold); color: Style.ink }
                    Text {
                        width: parent.width
                        text: "The session is finished. Open its log, point each camera at its card folder, and export for Premiere."
                        font: Style.mono(Style.bodySize)
                        color: Style.secondary
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Style.lineHeight(Style.bodySize, Style.paragraphLeading)
                    }
                    MonoButton {
                        objectName: "openSessionLog"
                        width: parent.width
                        text: "OPEN SESSION LOG"
                        size: Style.largeSize
                        onClicked: screen.desk.chooseLogs()
                    }
                    Text {
                        text: "Or drop a log anywhere on this window."
                        font: Style.mono(Style.labelSize)
                        color: Style.secondary
                    }
                }
            }
        }
    }
}
