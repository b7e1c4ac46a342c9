import QtQuick
import QtTest
import Tallyhive
import "qrc:/tallyhive/qml"

Item {
    id: root
    width: 640
    height: 900

    MonoButton {
        id: disabledButton
        property int clicks: 0
        text: "EXPORT SYNC MAP"
        enabled: false
        onClicked: clicks++
    }
    MonoButton {
        id: button
        property int clicks: 0
        y: 50
        text: "MARK"
        onClicked: clicks++
    }
    MonoDropdown {
        id: dropdown
        y: 100
        width: 300
        label: "FRAME RATE"
        values: ["24", "25", "50"]
        selection: "25"
        title: function (value) { return value + " FPS" }
    }
    Notice {
        id: shortNotice
        x: 320
        width: 300
        title: "SHORT"
        text: "One line."
    }
    Notice {
        id: longNotice
        x: 320
        y: 100
        width: 300
        title: "LONG"
        text: "Set every camera and sound recorder to FREE RUN (or time-of-day) timecode before you start. "
              + "It must keep counting when not recording. Check it again after every battery change, "
              + "because some cameras fall back to record run when they lose power."
    }
    SectionLabel {
        id: label
        y: 600
        width: 120
        text: "A SECTION LABEL FAR TOO LONG FOR ITS PLACE"
    }
    SignalSpy {
        id: selectionSpy
        target: dropdown
        signalName: "selectionChanged"
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function init() {
            dropdown.selection = "25"
            dropdown.open = false
            selectionSpy.clear()
            disabledButton.clicks = 0
            button.clicks = 0
        }

        // The open list's row named `name`, once it is laid out where a click can reach it.
        function shownRow(name) {
            tryVerify(function () {
                const row = findChild(dropdown, name)
                const header = findChild(dropdown, "dropdownHeader")
                // Before the column's polish every row sits on the header, where a click finds another.
                return row && row.height > 0 && row.y >= header.height && row.y + row.height <= dropdown.height
            }, 20000, name + " is laid out")
            return findChild(dropdown, name)
        }

        function test_disabledButtonIgnoresClicks() {
            mouseClick(disabledButton)
            compare(disabledButton.clicks, 0)
            compare(disabledButton.opacity, 0.35)
            mouseClick(button)
            compare(button.clicks, 1)
            compare(button.opacity, 1)
        }

        function test_pressedButtonIsDimmed() {
            mousePress(button)
            compare(button.opacity, 0.6)
            mouseRelease(button)
            compare(button.opacity, 1)
            compare(button.clicks, 1)
        }

        function test_buttonPaddingFollowsItsSize() {
            compare(button.leftPadding, 11 * 1.3)
            compare(button.topPadding, 11)
        }

        function test_headerTogglesTheList() {
            const header = findChild(dropdown, "dropdownHeader")
            verify(header)
            // Closed, the control is its header alone (an earlier test may have left it settling).
            tryCompare(dropdown, "height", header.height, 20000)
            const closedHeight = dropdown.height
            mouseClick(header)
            verify(dropdown.open)
            // The column lays its new rows out in a later polish: wait for it, however busy the machine.
            tryVerify(function () { return dropdown.height > closedHeight }, 20000,
                      "the list opens in place and pushes what follows")
            mouseClick(header)
            verify(!dropdown.open)
            tryCompare(dropdown, "height", closedHeight, 20000)
        }

        function test_choosingTheSelectedRowClosesItUnchanged() {
            mouseClick(findChild(dropdown, "dropdownHeader"))
            const row = shownRow("dropdownRow:25")
            mouseClick(row)
            verify(!dropdown.open)
            compare(dropdown.selection, "25")
            compare(selectionSpy.count, 0)
        }

        function test_choosingAnotherRowSelectsItAndCloses() {
            mouseClick(findChild(dropdown, "dropdownHeader"))
            mouseClick(shownRow("dropdownRow:50"))
            verify(!dropdown.open)
            compare(dropdown.selection, "50")
            compare(selectionSpy.count, 1)
            compare(findChild(dropdown, "dropdownTitle").text, "50 FPS")
        }

        function test_theKeyboardOpensMovesChoosesAndEscapes() {
            dropdown.forceActiveFocus()
            verify(findChild(dropdown, "dropdownFocus").visible, "the ring shows where the keyboard is")
            keyClick(Qt.Key_Space)
            verify(dropdown.open)
            compare(dropdown.keyRow, 1)  // on the selected row, 25
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            verify(!dropdown.open)
            compare(dropdown.selection, "50")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_Escape)
            verify(!dropdown.open)
            compare(dropdown.selection, "50", "Escape leaves the choice as it was")
        }

        function test_aButtonTakesTheKeyboardAndReturnPressesIt() {
            button.forceActiveFocus()
            verify(button.activeFocus)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Space)
            compare(button.clicks, 2)
        }

        function test_longNoticeGrowsToShowEveryLine() {
            const text = findChild(longNotice, "noticeText")
            verify(text.lineCount >= 4)
            verify(!text.truncated)
            verify(longNotice.height > shortNotice.height + 40)
            // Every line inside the box, with the padding under it.
            verify(text.y + text.parent.y + text.height + 12 <= longNotice.height + 0.5)
        }

        function test_sectionLabelStaysOnOneLine() {
            compare(label.lineCount, 1)
        }
    }
}
