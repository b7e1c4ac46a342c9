import QtQuick
import Tallyhive

// The sync map chart: one lane per camera plan with its placed clips and the session's markers, and
// the timecodes of both ends underneath. The lanes draw the chart's own geometry.
Rectangle {
    id: chartView
    property var chart
    property var laneNames: []
    property string startText
    property string endText

    implicitHeight: column.implicitHeight + 28
    color: Style.clear
    border.width: 1
    border.color: Style.rule

    Column {
        id: column
        x: 14
        y: 14
        width: chartView.width - 28
        spacing: 6
        Repeater {
            model: chartView.laneNames
            delegate: Row {
                required property int index
                required property string modelData
                spacing: 10
                Text {
                    objectName: "laneName"
                    width: 70
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData
                    font: Style.mono(9, Font.DemiBold)
                    color: Style.ink
                    elide: Text.ElideRight
                }
                SyncMapLane {
                    objectName: "lane"
                    width: column.width - 80
                    height: 18
                    chart: chartView.chart
                    lane: parent.index
                }
            }
        }
        Item {
            x: 80
            width: column.width - 80
            height: startLabel.implicitHeight
            Text { id: startLabel; objectName: "chartStart"; text: chartView.startText; font: Style.mono(8); color: Style.secondary }
            Text { objectName: "chartEnd"; anchors.right: parent.right; text: chartView.endText; font: Style.mono(8); color: Style.secondary }
        }
    }
}
