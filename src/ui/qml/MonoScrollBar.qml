import QtQuick
import QtQuick.Templates as T
import Tallyhive

// The scroll bar of every scrolling area: there whenever there is more to see, a grey thumb that
// darkens while dragged.
T.ScrollBar {
    id: bar
    // Shown whenever the content is larger than the view, not only while it moves.
    policy: T.ScrollBar.AlwaysOn
    implicitWidth: 10
    implicitHeight: 10
    padding: 2
    minimumSize: 0.05
    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        visible: bar.size < 1
        color: bar.pressed ? Style.grey(0.45) : Style.grey(0.75)
    }
}
