import QtQuick
import QtQuick.Templates as T
import Tallyhive

// The scroll bar of every scrolling area: there whenever there is more to see, a grey thumb that
// darkens while dragged.
T.ScrollBar {
    id: bar
    // Shown whenever the content is larger than the view, not only while it moves.
    policy: T.ScrollBar.AlwaysOn
    implicitWidth: Style.scrollBarWidth
    implicitHeight: Style.scrollBarWidth
    padding: (Style.scrollBarWidth - Style.scrollThumbWidth) / 2
    minimumSize: 0.05
    contentItem: Rectangle {
        implicitWidth: Style.scrollThumbWidth
        implicitHeight: Style.scrollThumbWidth
        visible: bar.size < 1
        color: bar.pressed ? Style.grey(0.45) : Style.grey(0.75)
    }
}
