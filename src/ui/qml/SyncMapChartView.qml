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
    // The lane names' column.
    readonly property int laneLabelWidth: 70

    implicitHeight: column.implicitHeight + 2 * Style.blockGap
    color: Style.clear
    border.width: 1
    border.color: Style.rule

    Column {
        id: column
        x: Style.blockGap
        y: Style.blockGap
        width: chartView.width - 2 * Style.blockGap
        spacing: Style.lineGap
        Repeater {
            model: chartView.laneNames
            delegate: Row {
                required property int index
                required property string modelData
                spacing: Style.buttonGap
                Text {
                    objectName: "laneName"
                    width: chartView.laneLabelWidth
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData
                    font: Style.mono(9, Font.DemiBold)
                    color: Style.ink
                    elide: Text.ElideRight
                }
                SyncMapLane {
                    objectName: "lane"
                    width: column.width - chartView.laneLabelWidth - Style.buttonGap
                    height: 18
                    chart: chartView.chart
                    lane: parent.index
                }
            }
        }
        Item {
            x: chartView.laneLabelWidth + Style.buttonGap
            width: column.width - x
            height: startLabel.implicitHeight
            Text { id: startLabel; objectName: "chartStart"; text: chartView.startText; font: Style.mono(8); color: Style.secondary }
            Text { objectName: "chartEnd"; anchors.right: parent.right; text: chartView.endText; font: Style.mono(8); color: Style.secondary }
        }
    }
}
