import QtQuick
import QtQuick.Templates as T
import Tallyhive
import "scrolling.js" as Scrolling

// A session log is open: its header, then the sync map and one card per camera in a scrolling body.
Item {
    id: screen
    required property var desk

    Column {
        id: header
        objectName: "sessionHeader"
        x: Style.screenPadding
        width: screen.width - 2 * Style.screenPadding
        topPadding: Style.screenTop
        bottomPadding: Style.headerBottom
        spacing: Style.lineGap

        Text {
            objectName: "logCount"
            text: screen.desk.logCountLine
            font: Style.mono(Style.labelSize, Font.Normal, Style.kickerTracking)
            color: Style.secondary
        }
        Text {
            objectName: "sessionTitle"
            width: parent.width
            text: screen.desk.sessionName
            font: Style.mono(Style.screenTitleSize, Font.Bold, Style.titleTracking)
            color: Style.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "summary"
            width: parent.width
            text: screen.desk.summaryLine
            font: Style.mono(Style.labelSize)
            color: Style.secondary
            elide: Text.ElideRight
        }
        SavedFileLine {
            objectName: "savedRow"
            width: header.width
            line: screen.desk.savedLine
            lineName: "savedLine"
            showName: "show"
            onShow: screen.desk.showSaved()
        }
        SavedFileLine {
            objectName: "exportedRow"
            width: header.width
            line: screen.desk.exportedLine
            lineName: "exportedLine"
            showName: "showExported"
            onShow: screen.desk.showExported()
        }
        Text {
            objectName: "message"
            visible: screen.desk.message !== ""
            width: parent.width
            topPadding: Style.captionGap
            text: screen.desk.message
            font: Style.mono(Style.bodySize, Font.DemiBold)
            color: Style.orangeText
            wrapMode: Text.Wrap
        }
    }
    Hairline {
        id: rule
        y: header.height
        width: screen.width
    }
    ListView {
        id: body
        objectName: "sessionBody"
        y: rule.y + Style.hairline
        width: screen.width
        height: screen.height - y
        clip: true
        model: screen.desk.body
        // The card a dragged folder is over; -1 when none.
        property int dropCard: -1
        boundsBehavior: Flickable.StopAtBounds
        footer: Item { width: 1; height: Style.screenPadding }
        cacheBuffer: 400
        delegate: SessionRowView {
            width: body.width
            desk: screen.desk
        }
        T.ScrollBar.vertical: MonoScrollBar { objectName: "sessionScrollBar" }
        // The clip list by keyboard: Tab reaches it, Page Up and Down, Home and End move through it.
        activeFocusOnTab: true
        Keys.onPressed: function (event) { event.accepted = Scrolling.key(body, event) }
    }
    WheelScroller {
        anchors.fill: body
        flick: body
    }
    FocusRing {
        x: body.x + Style.focusInset
        y: body.y + Style.focusInset
        width: body.width - 2 * Style.focusInset
        height: body.height - 2 * Style.focusInset
        shown: body.activeFocus
    }
}
