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
    // What the one colour that is not ink means, when a clip has it.
    property string keyText

    implicitHeight: column.implicitHeight + 2 * Style.blockGap
    color: Style.clear
    border.width: Style.hairline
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
                    width: Style.laneLabelWidth
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData
                    font: Style.mono(Style.noteSize, Font.DemiBold)
                    color: Style.ink
                    elide: Text.ElideRight
                }
                SyncMapLane {
                    objectName: "lane"
                    width: column.width - Style.laneLabelWidth - Style.buttonGap
                    height: Style.laneHeight
                    chart: chartView.chart
                    lane: parent.index
                }
            }
        }
        Item {
            x: Style.laneLabelWidth + Style.buttonGap
            width: column.width - x
            height: startLabel.implicitHeight
            // Under the lanes' names, where the axis has nothing to say.
            Text { objectName: "chartKey"; x: -parent.x; text: chartView.keyText; font: Style.mono(Style.fineSize, Font.DemiBold); color: Style.heard }
            Text { id: startLabel; objectName: "chartStart"; text: chartView.startText; font: Style.mono(Style.fineSize); color: Style.secondary }
            Text { objectName: "chartEnd"; anchors.right: parent.right; text: chartView.endText; font: Style.mono(Style.fineSize); color: Style.secondary }
        }
    }
}
