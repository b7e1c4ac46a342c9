import QtQuick
import QtQuick.Templates as T
import Tallyhive
import "scrolling.js" as Scrolling

// A live session: the header with the time of day and who is rolling, one row per camera, and the
// join panel the phones scan. The desk presenter rebuilds what it shows every 0.1 s.
Item {
    id: live
    required property var desk

    Item {
        id: header
        objectName: "liveHeader"
        width: live.width
        height: Math.max(left.implicitHeight, right.implicitHeight) + Style.screenTop + Style.headerBottom

        Column {
            id: left
            x: Style.screenPadding
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Style.headerBottom
            width: Math.max(0, parent.width - 2 * Style.screenPadding - right.width - Style.sectionGap)
            spacing: Style.lineGap
            Row {
                spacing: Style.markGap
                Rectangle { width: Style.markSize; height: Style.markSize; color: Style.recRed; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "SESSION / LIVE"; font: Style.mono(Style.labelSize, Font.Normal, Style.kickerTracking); color: Style.secondary }
            }
            Text {
                objectName: "liveName"
                width: parent.width
                text: live.desk.sessionName
                font: Style.mono(Style.screenTitleSize, Font.Bold, Style.titleTracking)
                color: Style.ink
                elide: Text.ElideRight
            }
            Text {
                objectName: "liveSummary"
                width: parent.width
                text: live.desk.liveSummary
                font: Style.mono(Style.labelSize)
                color: Style.secondary
                elide: Text.ElideRight
            }
        }
        Column {
            id: right
            anchors.right: parent.right
            anchors.rightMargin: Style.screenPadding
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Style.headerBottom
            spacing: Style.captionGap
            Text {
                objectName: "liveTimecode"
                anchors.right: parent.right
                text: live.desk.liveTimecode
                font: Style.mono(Style.liveClockSize, Font.Bold, Style.displayTracking)
                color: Style.ink
            }
            Text {
                objectName: "liveStatus"
                anchors.right: parent.right
                text: live.desk.liveStatus
                font: Style.mono(Style.labelSize, Font.DemiBold)
                color: Style.tone(live.desk.liveStatusTone)
            }
        }
    }
    Hairline {
        id: rule
        y: header.height
        width: live.width
    }
    Flickable {
        id: cameras
        objectName: "liveCameras"
        y: rule.y + Style.hairline
        width: live.width - Style.joinPanelWidth - Style.hairline
        height: live.height - y
        contentWidth: width
        contentHeight: list.implicitHeight + 2 * Style.screenPadding
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: MonoScrollBar {}
        activeFocusOnTab: true
        Keys.onPressed: function (event) { event.accepted = Scrolling.key(cameras, event) }

        Column {
            id: list
            x: Style.screenPadding
            y: Style.screenPadding
            width: cameras.width - 2 * Style.screenPadding
            spacing: Style.itemGap

            Notice {
                objectName: "copyNotice"
                visible: (live.desk.copyProblem ?? "") !== ""
                width: parent.width
                title: live.desk.copyProblem ?? ""
                text: live.desk.copyAdvice ?? ""
            }
            Notice {
                objectName: "discoveryNotice"
                visible: live.desk.discoveryProblem !== ""
                width: parent.width
                title: live.desk.discoveryProblem
                text: live.desk.discoveryAdvice
            }
            Notice {
                objectName: "phonePageNotice"
                visible: live.desk.phonePageProblem !== ""
                width: parent.width
                title: live.desk.phonePageProblem
                text: live.desk.phonePageAdvice
            }
            Notice {
                objectName: "sessionClockNotice"
                visible: (live.desk.sessionClockProblem ?? "") !== ""
                width: parent.width
                title: live.desk.sessionClockProblem ?? ""
                text: live.desk.sessionClockAdvice ?? ""
            }
            // Beside the cameras the advice leaves the join panel's height to the code and the phones.
            Notice {
                objectName: "freeRunNotice"
                width: parent.width
                title: Advice.freeRunTitle
                text: "Every camera and recorder must be in FREE RUN or time-of-day timecode."
            }
            Rectangle {
                objectName: "waiting"
                visible: live.desk.liveRows.count === 0
                width: parent.width
                height: waitingColumn.implicitHeight + 2 * Style.cardPadding
                color: Style.cardTint
                border.width: Style.hairline
                border.color: Style.rule
                Column {
                    id: waitingColumn
                    x: Style.cardPadding
                    y: Style.cardPadding
                    width: parent.width - 2 * Style.cardPadding
                    spacing: Style.inlineGap
                    Text { text: "WAITING FOR CAMERAS"; font: Style.mono(Style.largeSize, Font.DemiBold); color: Style.ink }
                    Text {
                        width: parent.width
                        text: "The clock is already running. Each operator scans the code with their phone's camera, opens the page and adds their camera there. It appears here on its own."
                        font: Style.mono(Style.bodySize)
                        color: Style.secondary
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Style.lineHeight(Style.bodySize, Style.paragraphLeading)
                    }
                }
            }
            Repeater {
                model: live.desk.liveRows
                delegate: LiveCameraRowView { width: list.width }
            }
        }
    }
    WheelScroller {
        anchors.fill: cameras
        flick: cameras
    }
    Rectangle {
        x: cameras.width
        y: cameras.y
        width: Style.hairline
        height: cameras.height
        color: Style.rule
    }
    JoinPanel {
        objectName: "joinPanel"
        x: cameras.width + Style.hairline
        y: cameras.y
        width: Style.joinPanelWidth
        height: cameras.height
        desk: live.desk
    }
}
