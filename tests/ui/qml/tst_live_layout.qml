import QtQuick
import QtTest
import Tallyhive
import "qrc:/tallyhive/qml"

// The live view's join panel at the window's default and smallest sizes: the code, the clock and the
// list of linked phones all show, however many phones there are.
Item {
    id: root
    width: 1180 - 270
    height: 760

    QtObject {
        id: desk
        property string sessionName: "SHOOT 12 MAR"
        property string liveSummary: "25 FPS / 0 DEVICES / 4 PHONES LINKED / CLOCK SYNCED"
        property string liveTimecode: "09:44:20:00"
        property string liveStatus: "RUNNING 03:20"
        property int liveStatusTone: 1
        property var liveRows: ListModel {}
        property string qrSource: "image://qr/" + encodeURIComponent("https://tallyhive.app/join#s=4F2C9D3E-6A1B-4C8D-9E7F-0A1B2C3D4E5F&n=SHOOT%2012%20MAR&r=25&t=1741772460")
        property var phones: []
        property string discoveryProblem: ""
        property string discoveryAdvice: ""
        property string runningClock: "09:44:20:00"
    }

    LiveView {
        id: live
        anchors.fill: parent
        desk: desk
    }

    TestCase {
        name: "LiveLayout"
        when: windowShown

        function phonesNamed(count) {
            const names = []
            for (let i = 1; i <= count; ++i) names.push("PHONE " + i)
            return names
        }

        // Whether `item` lies whole inside the join panel's visible area.
        function wholeInView(item, panel) {
            const r = item.mapToItem(panel, 0, 0, item.width, item.height)
            return r.y >= -0.5 && r.y + r.height <= panel.height + 0.5 && r.height > 0
        }

        function shownPhones(panel) {
            const list = findChild(panel, "phones")
            let shown = 0
            for (let i = 0; i < list.count; ++i) {
                const row = list.itemAtIndex(i)
                if (row && wholeInView(row, list) && wholeInView(row, panel)) shown++
            }
            return shown
        }

        function test_everythingTheCrewScansShows_data() {
            return [
                { tag: "default size, no phones", w: 1180, h: 760, phones: 0, shown: 0 },
                { tag: "default size, four phones", w: 1180, h: 760, phones: 4, shown: 4 },
                { tag: "default size, eight phones", w: 1180, h: 760, phones: 8, shown: 3 },
                { tag: "smallest size, no phones", w: 980, h: 640, phones: 0, shown: 0 },
                { tag: "smallest size, three phones", w: 980, h: 640, phones: 3, shown: 3 },
                { tag: "smallest size, eight phones", w: 980, h: 640, phones: 8, shown: 3 },
            ]
        }

        function test_everythingTheCrewScansShows(data) {
            root.width = data.w - 270
            root.height = data.h
            desk.phones = phonesNamed(data.phones)
            const panel = findChild(live, "joinPanel")
            verify(panel)
            tryVerify(function () { return findChild(panel, "phones").count === data.phones }, 20000)
            tryVerify(function () { return shownPhones(panel) >= data.shown }, 20000,
                      data.shown + " phones shown whole")
            const qr = findChild(panel, "qrBox")
            verify(qr.visible)
            verify(wholeInView(qr, panel), "the code shows whole")
            verify(qr.width >= 150, "the code stays large enough to scan: " + qr.width)
            verify(wholeInView(findChild(panel, "runningClock"), panel), "the master clock shows whole")
            verify(wholeInView(findChild(panel, "clockNote"), panel), "and how the phones keep it")
            if (data.phones === 0)
                verify(wholeInView(findChild(panel, "noPhones"), panel), "the empty list says so")
            if (data.phones > data.shown)
                verify(findChild(panel, "phones").interactive, "the rest of a long list scrolls")
        }

        // The link is often made after the panel: its code must show as soon as it comes.
        function test_aCodeThatComesAfterThePanelShows() {
            root.width = 1180 - 270
            root.height = 760
            const kept = desk.qrSource
            const qr = findChild(findChild(live, "joinPanel"), "qrBox")
            desk.qrSource = ""
            verify(!qr.visible)
            desk.qrSource = kept
            verify(qr.visible, "the code shows once there is a link")
        }

        function test_theCodeKeepsItsFullSizeWhereThereIsRoom() {
            root.width = 1180 - 270
            root.height = 1000
            desk.phones = phonesNamed(2)
            const panel = findChild(live, "joinPanel")
            tryCompare(findChild(panel, "qrBox"), "width", 300 - 48, 20000)
        }
    }
}
