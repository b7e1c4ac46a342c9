import QtQuick
import QtQuick.Templates as T
import Tallyhive

// The join panel's list of linked phones under its rule; a long list scrolls within itself.
Item {
    id: section
    required property var desk

    readonly property real rowHeight: Style.inlineGap + phoneMetrics.height
    readonly property real headHeight: Style.ruleGap + Style.hairline + Style.ruleGap + heading.implicitHeight
    // The height that shows the first `rows` phones whole, or the whole note that there are none.
    function heightFor(rows) {
        if (list.count === 0) return implicitHeight
        return headHeight + Math.min(rows, list.count) * rowHeight + Style.panelPadding
    }

    implicitHeight: headHeight + (list.count === 0 ? none.implicitHeight + Style.inlineGap : list.contentHeight) + Style.panelPadding

    TextMetrics { id: phoneMetrics; font: Style.mono(Style.bodySize, Font.DemiBold); text: "M" }

    Hairline {
        x: Style.panelPadding
        y: Style.ruleGap
        width: section.width - 2 * Style.panelPadding
    }
    Text {
        id: heading
        x: Style.panelPadding
        y: Style.ruleGap + Style.hairline + Style.ruleGap
        text: "PHONES LINKED"
        font: Style.mono(Style.labelSize, Font.Bold, Style.capsTracking)
        color: Style.ink
    }
    Text {
        id: none
        objectName: "noPhones"
        visible: list.count === 0
        x: Style.panelPadding
        y: section.headHeight + Style.inlineGap
        width: section.width - 2 * Style.panelPadding
        text: "None yet. Phones link when they are nearby or on the same Wi-Fi."
        font: Style.mono(Style.labelSize)
        color: Style.secondary
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: Style.lineHeight(Style.labelSize, Style.noteLeading)
    }
    ListView {
        id: list
        objectName: "phones"
        x: Style.panelPadding
        y: section.headHeight
        width: section.width - 2 * Style.panelPadding
        height: Math.max(0, section.height - y - Style.panelPadding)
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: section.desk.phones
        delegate: Item {
            required property string modelData
            width: list.width
            height: section.rowHeight
            Text {
                objectName: "phone"
                y: Style.inlineGap
                width: parent.width - Style.itemGap
                text: parent.modelData
                font: Style.mono(Style.bodySize, Font.DemiBold)
                color: Style.ink
                elide: Text.ElideRight
            }
        }
        T.ScrollBar.vertical: MonoScrollBar {}
    }
}
