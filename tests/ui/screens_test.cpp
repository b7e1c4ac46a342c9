/*
 * Drives the desk application's screens in a live window and checks what a user would see and set
 * off. A typical test builds a prepared state, lays a Screen over its presenter, acts by click,
 * key, wheel or drop, lets the window settle, and then reads the item tree, a grabbed image, or
 * the model and the recorded ports. Lists of texts and grabbed images are snapshots, so they have
 * to be taken again after a change. Some tests also go through the stored settings, which outlive
 * a single test; those clear the keys they use so that the next test starts from the defaults.
 */
#include "ui_states.h"

#include "live/phone_page_server.h"
#include "ui/desk_shell.h"
#include "ui/presenters/brand.h"
#include "ui/presenters/tone.h"
#include "ui/qml_types.h"
#include "ui/served_join_page.h"
#include "ui/style.h"
#include "ui/sync_map_lane_item.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QQuickItem>

#include <cmath>
#include <QRegularExpression>
#include <QSettings>

#include <fstream>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace tallyhive::ui {
namespace {

// Returning a QSettings, which cannot be copied, works because the object is built straight in the
// caller. Each call makes a short-lived object, yet a value set through one is seen at once by
// others in this process that name the same organisation and application.
QSettings settingsStore() { return QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk")); }

// Presses the middle of the item, but sends the event to its window, so whatever lies on top at
// that point receives it. A covered or disabled item is therefore treated as it would be under a
// real mouse.
void click(QQuickItem* item) {
    // An ASSERT leaves only this helper. With a null item the test is marked as failed, and the
    // caller carries on with its next line.
    ASSERT_NE(item, nullptr);
    // An unscaled item of 100 by 40 whose corner is at (10, 20) in the scene is pressed at (60,
    // 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    // Callers look at the result straight after the click, so the window is given its turn here
    // and not in each test.
    Screen::settle();
}

// The visible item whose text is exactly `text`.
QQuickItem* itemWithText(QQuickItem* root, const QString& text) {
    // isVisible() on a Quick item also takes its ancestors into account. A hidden item ends the
    // search of its whole branch, so the text of a closed dialog or of another screen is not
    // found.
    if (!root->isVisible()) return nullptr;
    if (root->property("text").toString() == text && (root->inherits("QQuickText") || root->inherits("QQuickAbstractButton")))
        return root;
    // Depth first, in child order: when two visible items carry the same text, the earlier one in
    // the tree wins.
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = itemWithText(child, text)) return found;
    // Null means that no visible item in this branch matched; the caller one level up then goes on
    // with the next sibling.
    return nullptr;
}

// The visible button labelled `text`.
QQuickItem* button(Screen& screen, const QString& text) {
    // Finds the words first and then climbs to the button around them. If the first match is not
    // inside a button the climb runs off the top of the tree and gives null, even if a later
    // button has the same words.
    QQuickItem* label = itemWithText(screen.window()->contentItem(), text);
    while (label && !label->inherits("QQuickAbstractButton")) label = label->parentItem();
    // Null if nothing matched, so callers either assert on it or pass it to click, which reports
    // it.
    return label;
}

// Stops at the match without climbing to a button. That suits pixel checks on the words themselves
// and clicks that just have to land on them.
QQuickItem* textItem(Screen& screen, const QString& text) { return itemWithText(screen.window()->contentItem(), text); }

// The visible one of the items named `objectName` (both alerts have the same buttons).
QQuickItem* visibleNamed(Screen& screen, const QString& objectName) {
    // The list holds hidden items as well, hence the test on each. With one dialog open at a time,
    // its button is the one returned; with none open the result is null.
    for (QQuickItem* item : screen.findAll(objectName))
        if (item->isVisible()) return item;
    return nullptr;
}

// --- Readability ---

double luminance(const QColor& c) {
    // Undoes the sRGB curve, because luminance adds up in linear light. Near black the curve is a
    // straight line, and above 0.04045 a power: a channel at 0.5 becomes (0.555 / 1.055) to the
    // power 2.4, about 0.214.
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white gives 1 and black 0. Alpha is not read here, so a
    // translucent colour must go through blend first.
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// WCAG 2 contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    // Taking the larger luminance as the numerator makes the order of text and ground irrelevant.
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21, the
    // highest ratio, and two equal colours give 1, the lowest.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` with `tint` laid on it at the tint's opacity.
QColor blend(const QColor& tint, const QColor& over) {
    // Mixes channel by channel: a black tint at 0.22 over white leaves 0.78 in each channel. The
    // result is opaque whatever the alpha of the lower colour, which is what contrast expects.
    const double a = tint.alphaF();
    return QColor::fromRgbF(float(tint.redF() * a + over.redF() * (1 - a)), float(tint.greenF() * a + over.greenF() * (1 - a)),
                            float(tint.blueF() * a + over.blueF() * (1 - a)));
}

// Pairs each text colour with the ground it is read on and asks for 4.5 to 1, the WCAG AA minimum
// for text of normal size. A new combination of text and ground needs its own entry, since the
// same colour can pass on paper and miss on a card.
TEST(Readability, EveryTextColourReachesFourAndAHalfToOne) {
    // The notice wash is amber at 0.22 opacity. Measured without blending it would count as full
    // amber, a different ground from the one on screen.
    QColor amberWash = Style::amber();
    amberWash.setAlphaF(0.22f);
    // The card's tint is likewise flattened onto paper before it serves as a ground.
    const QColor card = blend(Style::cardTint(), Style::paper());
    const struct {
        const char* what;
        QColor text, ground;
    } cases[] = {
        {"secondary text on paper", Style::secondary(), Style::paper()},
        {"secondary text in a card", Style::secondary(), card},
        {"messages and problems on paper", Style::orangeText(), Style::paper()},
        {"problems in a card (SCAN NEEDED, unplaced clips)", Style::orangeText(), card},
        {"a problem's tone", Style::tone(static_cast<int>(Tone::orange)), card},
        {"rolling status on paper", Style::recRed(), Style::paper()},
        {"notice text on its amber wash", Style::ink(), blend(amberWash, Style::paper())},
        {"sidebar version line", Style::grey(0.5), Style::ink()},
        {"sidebar kicker and dark dropdown label", Style::grey(0.6), Style::ink()},
        {"dark section label", Style::grey(0.65), Style::ink()},
        {"sidebar step text", Style::grey(0.75), Style::ink()},
    };
    // EXPECT lets the loop run on, so one run lists every pair that falls short, each under its
    // own description.
    for (const auto& c : cases) EXPECT_GE(contrast(c.text, c.ground), 4.5) << c.what;
    // Bars and marks keep the platform's hue.
    EXPECT_EQ(Style::orange(), QColor(255, 149, 0));
}

// --- The window ---

QQuickItem* visualNamed(QQuickItem* item, const QString& name) {
    // Follows childItems, the tree of what is drawn, and not QObject parents as findChild does;
    // items made by a delegate may be missing from the latter. Hidden items count too.
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = visualNamed(child, name)) return found;
    return nullptr;
}

// Loads the application's own Main.qml without the Screen helper and checks the first size of the
// window, then the areas that take the mouse on its three title buttons.
TEST(Window, OpensInsideTheScreensFreeAreaWithDesktopSizedButtons) {
    // Declared before the engine and so destroyed after it: the window holds a plain pointer to
    // this presenter until the engine takes the window down.
    auto state = welcomeWithMessage();
    QQmlApplicationEngine engine;
    // The types and the initial properties both have to be in place before load, which resolves
    // the types and creates the root object.
    registerQmlTypes(engine);
    engine.setInitialProperties({{QStringLiteral("desk"), QVariant::fromValue(state->presenter.get())}});
    engine.load(QUrl(QString::fromLatin1(qmlRoot) + QStringLiteral("Main.qml")));
    // If loading fails the list of root objects is empty, value(0) gives null, and the next
    // assertion ends the test.
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    ASSERT_NE(window, nullptr);
    DeskShell::fitToScreen(*window);
    const QRect free = window->screen()->availableGeometry();
    // The free area leaves out panels and docks, so merely fitting the full screen would not be
    // enough.
    EXPECT_TRUE(free.contains(window->geometry())) << "window " << window->width() << "x" << window->height()
                                                   << " on a free area of " << free.width() << "x" << free.height();
    // The wanted size is 1180 by 760, cut down side by side to what is free: on a free area of
    // 1024 by 768 the window should be 1024 by 760.
    EXPECT_EQ(window->width(), std::min(1180, free.width()));
    EXPECT_EQ(window->height(), std::min(760, free.height()));
    // With the fitted size checked, the window goes to its full size, so the buttons are measured
    // alike on small and large screens.
    window->resize(1180, 760);
    window->show();
    // The layout is measured only once the window is on screen; the long limit covers slow
    // machines and ends the wait early when exposure comes sooner.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    for (const char* name : {"window-close", "window-minimise", "window-maximise"}) {
        auto* box = visualNamed(window->contentItem(), QString::fromLatin1(name));
        ASSERT_NE(box, nullptr) << name;
        // Relies on the order of the children in the QML: the area must be the second one. With
        // fewer children value(1) gives null, which the next line catches.
        QQuickItem* target = box->childItems().value(1);  // the mouse area over the box
        ASSERT_NE(target, nullptr);
        // Measures the area that takes the mouse and not the drawn box, so a small mark may sit in
        // a larger target.
        EXPECT_GE(Screen::rectOf(target).width(), 24) << name;
        EXPECT_GE(Screen::rectOf(target).height(), 24) << name;
    }
}

// --- Welcome ---

TEST(WelcomeScreen, ShowsTheMessageTheAdviceAndBothWaysIn) {
    // Texts are compared whole, line breaks included, so rewording or rewrapping any of these
    // labels means changing the list below.
    auto state = welcomeWithMessage();
    Screen screen(*state->presenter);
    const QStringList texts = screen.texts();
    for (const char* expected : {"SESSION / NONE", "Every clip,\nalready in place.", "notes.tallyhive is not a Tallyhive session log.",
                                 "BEFORE YOU SHOOT", "ON THE SHOOT", "SET UP A SESSION", "FRAME RATE", "25 FPS", "START SESSION",
                                 "AFTER THE SHOOT", "BUILD THE SYNC MAP", "OPEN SESSION LOG", "Or drop a log anywhere on this window.",
                                 "TALLYHIVE\nDESK", "CAMERA / SYNC MAP", "01 / SET UP", "02 / SHOOT", "03 / SYNC", "v0.1 / LOCAL ONLY"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // The length goes along with the pointer, so the conversion does not depend on a terminating
    // zero.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(Advice::freeRun.data(), Advice::freeRun.size())));
    EXPECT_TRUE(texts.contains(QString::fromStdString(DeskModel::defaultName())));  // the name field
    EXPECT_FALSE(texts.contains(QStringLiteral("CLOSE SESSION")));

    // Colours are read from this one image, while the rectangles come from the live items. Nothing
    // may move between the grab and the last check.
    const QImage image = screen.grab();
    EXPECT_TRUE(Screen::near(Screen::at(image, {5, 400}), Style::ink()));      // the sidebar
    EXPECT_TRUE(Screen::near(Screen::at(image, {1150, 740}), Style::paper()));  // the main area
    // Letters leave gaps and have softened edges, so the colour is looked for across the whole
    // rectangle and not at a single point.
    EXPECT_TRUE(Screen::holds(image, Screen::rectOf(screen.find(QStringLiteral("message"))), Style::orangeText(), 30));
    const QRectF start = Screen::rectOf(button(screen, QStringLiteral("START SESSION")));
    EXPECT_TRUE(Screen::near(Screen::at(image, start.topLeft() + QPointF(4, 4)), Style::ink()));  // filled
    // Two points tell an outlined button from a filled one: just inside the corner it shows the
    // paper behind it, and half a pixel in from the left edge, at mid-height, it shows the ink of
    // its border.
    const QRectF open = Screen::rectOf(button(screen, QStringLiteral("OPEN SESSION LOG")));
    EXPECT_TRUE(Screen::near(Screen::at(image, open.topLeft() + QPointF(4, 4)), Style::paper()));  // outlined
    EXPECT_TRUE(Screen::near(Screen::at(image, open.topLeft() + QPointF(0.5, open.height() / 2)), Style::ink()));
    const QRectF notice = Screen::rectOf(screen.find(QStringLiteral("beforeYouShoot")));
    EXPECT_TRUE(Screen::near(Screen::at(image, notice.topLeft() + QPointF(1, 10)), Style::amber()));  // the bar
}

// The state's ports record each question instead of putting a file dialog in front of the test, so
// the kind of chooser and its exact words can be read afterwards.
TEST(WelcomeScreen, OpenSessionLogAsksForLogs) {
    auto state = welcomeWithMessage();
    Screen screen(*state->presenter);
    click(button(screen, QStringLiteral("OPEN SESSION LOG")));
    // Asserted, not just expected, because indexing an empty list below would be undefined.
    ASSERT_EQ(state->ports.questions.size(), 1u);
    EXPECT_EQ(state->ports.questions[0].chooser, "logs");
    EXPECT_EQ(state->ports.questions[0].prompt, "Choose the session logs sent from the phones. Pick several to combine them.");
}

// Nothing is clicked first, so the shortcut has to work without any particular item having the
// keyboard.
TEST(WelcomeScreen, CtrlOAsksForLogsFromAnywhere) {
    auto state = welcomeWithMessage();
    Screen screen(*state->presenter);
    QTest::keyClick(screen.window(), Qt::Key_O, Qt::ControlModifier);
    Screen::settle();
    ASSERT_EQ(state->ports.questions.size(), 1u);
    EXPECT_EQ(state->ports.questions[0].chooser, "logs");
}

// Hands three URLs to the presenter directly, leaving out the drag events, which the Drops tests
// cover. The web address is passed over, and the same log named twice counts as two logs, as both
// the model and the header say.
TEST(WelcomeScreen, DroppedFilesOpenInDropOrder) {
    // Used only for the log in its folder; the session under test is the fresh one below.
    auto state = sessionOfThreeCameras();
    const std::filesystem::path log = state->folder / "SHOOT 12 MAR.tallyhive";
    auto fresh = welcomeWithMessage();
    Screen screen(*fresh->presenter);
    fresh->presenter->openUrls({QUrl(QStringLiteral("https://example.org/x.tallyhive")),
                                QUrl::fromLocalFile(QString::fromStdString(log.string())),
                                QUrl::fromLocalFile(QString::fromStdString(log.string()))});
    Screen::settle();
    ASSERT_TRUE(fresh->model->doc().has_value());
    EXPECT_EQ(fresh->model->logCount(), 2);
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("SESSION / 2 LOGS")));
}

// Stored rates that are on offer, such as 50 and 23.976, are shown as they are. A rate that is not
// on offer, such as 48, gives way to 25.
TEST(WelcomeScreen, RateStartsAtLastFpsOrPal) {
    struct Case { const char* stored; const char* shown; };
    for (const Case& c : {Case{"50", "50 FPS"}, Case{"48", "25 FPS"}, Case{"", "25 FPS"}, Case{"23.976", "23.976 FPS"}}) {
        // Stored before the state and its screen are built, because the case is about what a new
        // start picks up.
        settingsStore().setValue(QStringLiteral("lastFps"), QString::fromUtf8(c.stored));
        auto state = welcomeWithMessage();
        Screen screen(*state->presenter);
        EXPECT_EQ(screen.find(QStringLiteral("dropdownTitle"))->property("text").toString(), QString::fromUtf8(c.shown))
            << c.stored;
    }
    // Without this the last case would leave 23.976 behind as the starting rate for later tests.
    settingsStore().remove(QStringLiteral("lastFps"));
}

// Picks a rate in the dropdown, starts the session and reads the stored value back as text, in the
// same form that the previous test feeds in.
TEST(WelcomeScreen, StartSessionStoresTheChosenRate) {
    settingsStore().remove(QStringLiteral("lastFps"));
    auto state = welcomeWithMessage();
    Screen screen(*state->presenter);
    // Opens the list, so the texts read next include its rows. 25 is left out of the loop below
    // because the closed dropdown already shows it.
    click(screen.find(QStringLiteral("dropdownHeader")));
    const QStringList texts = screen.texts();
    for (const char* rate : {"23.976 FPS", "24 FPS", "29.97 FPS", "50 FPS", "59.94 FPS"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(rate))) << rate;
    EXPECT_FALSE(texts.contains(QStringLiteral("30 FPS")));  // only the six
    // Row names end in the value of the rate, without the FPS shown beside it.
    click(screen.find(QStringLiteral("dropdownRow:59.94")));
    click(button(screen, QStringLiteral("START SESSION")));
    EXPECT_EQ(settingsStore().value(QStringLiteral("lastFps")).toString(), QStringLiteral("59.94"));
    settingsStore().remove(QStringLiteral("lastFps"));
}

// --- Session ---

TEST(SessionScreen, HeaderCardsAndClipRowsReadAsTheSessionIs) {
    // The session here has three devices and seven clips with known gaps, so one pass covers
    // logged clips, clips placed by timecode, clips without a place and an empty folder.
    auto state = sessionOfThreeCameras();
    // The window is made taller than usual so that the cards further down are also inside the
    // image grabbed below.
    Screen screen(*state->presenter, 1180, 1500);
    const QStringList texts = screen.texts();
    for (const char* expected :
         {"SESSION / 1 LOG", "SHOOT 12 MAR", "12 MAR 2025 / 09:41 / 25 FPS / 3 DEVICES / 1 MARKER",
          "LOG SAVED / Saved Logs/SHOOT 12 MAR.tallyhive", "SHOW", "SYNC MAP", "5 OF 7 CLIPS PLACED", "CAM A", "CAM B", "SOUND",
          "FX6 / 4 LOGGED / OPERATOR 1", "A7S III / 2 TIMECODE SCANS / OPERATOR 2", "NO LOG OR SCAN / SOUND RECORDER / SOUND",
          "CHANGE FOLDER", "1 logged recording has no matching file.", "A001C001_250312AB.MP4", "09:42:00:00", "02:00",
          "LOGGED", "--:--:--:--", "No timecode found in this file.", "TIMECODE", "No video or WAV files found in this folder.",
          "09:41:00:00", "01 / SESSION LOG", "ADD ANOTHER LOG", "SAVE SESSION LOG", "02 / CAMERA FOLDERS", "03 / EXPORT",
          "EXPORT SYNC MAP", "CLOSE SESSION"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // Two dashes for the two clips without a place: 7 found less 5 placed. A third would mean that
    // a placed clip had lost its timecode.
    EXPECT_EQ(texts.count(QStringLiteral("--:--:--:--")), 2);

    const QImage image = screen.grab();
    // The count is drawn in the colour of problems here, where two clips are still unplaced.
    EXPECT_TRUE(Screen::holds(image, Screen::rectOf(screen.find(QStringLiteral("syncMapCount"))), Style::orangeText(), 30));
    const QQuickItem* unplaced = textItem(screen, QStringLiteral("No timecode found in this file."));
    ASSERT_NE(unplaced, nullptr);
    EXPECT_TRUE(Screen::holds(image, Screen::rectOf(unplaced), Style::orangeText(), 30));
    const QRectF exportButton = Screen::rectOf(button(screen, QStringLiteral("EXPORT SYNC MAP")));
    EXPECT_TRUE(Screen::near(Screen::at(image, exportButton.topLeft() + QPointF(4, 4)), Style::white()));  // filled on the dark sidebar
}

TEST(SessionScreen, TheDemoShootShowsWhatItsSoundPlacedAndSaysItInFull) {
    // Written, read and heard for real: the LAV recorder only its sound places, BOOM its LTC.
    auto state = demoShoot();
    // The state can come back null, so it is checked before the screen is built on its presenter.
    ASSERT_NE(state, nullptr);
    Screen screen(*state->presenter, 1180, 1600);
    const QStringList texts = screen.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("16 OF 18 CLIPS PLACED")));
    // Counted, not just looked up, because two clips must each name the channel their timecode
    // came from.
    EXPECT_EQ(texts.count(QStringLiteral("TIMECODE from LTC ch 2")), 2);
    QQuickItem* audio = nullptr;
    QQuickItem* oneLine = nullptr;
    // Picks out two notes by their text: the long one by its opening, since the figures that
    // follow are measured from the sound, and a one-word note as the yardstick for a row of one
    // line.
    for (QQuickItem* note : screen.findAll(QStringLiteral("clipNote"))) {
        const QString text = note->property("text").toString();
        if (text.startsWith(QStringLiteral("AUDIO. Its sound matches 260307_002.WAV (SOUND): onsets correlate "))) audio = note;
        if (text == QStringLiteral("TIMECODE")) oneLine = note;
    }
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(oneLine, nullptr);
    // The note is longer than its column: it wraps, whole, and its row grows to hold it.
    EXPECT_FALSE(audio->property("truncated").toBool());
    EXPECT_GT(audio->property("lineCount").toInt(), 1);
    // Two steps up from a note is its clip row, so this depends on how the row is nested in the
    // QML. Comparing two rows avoids fixing a pixel height here.
    EXPECT_GT(audio->parentItem()->parentItem()->height(), oneLine->parentItem()->parentItem()->height());
}

// Asks the presenter's chart for its geometry at the size each lane has on screen, then looks for
// those shapes in the image. The time scale is not worked out a second time here, so a change to
// it does not break the test.
TEST(SessionScreen, ChartLanesDrawTheChartsOwnGeometry) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    const QImage image = screen.grab();
    // The chart travels inside a QVariant. If that held another type, value would give an empty
    // handle, and the next line would stop the test.
    const auto chart = state->presenter->chart().value<ChartHandle>();
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->laneCount(), 3u);
    QList<QQuickItem*> lanes = screen.findAll(QStringLiteral("lane"));
    ASSERT_EQ(lanes.size(), 3);
    // Sorted from top to bottom, so that position i on screen can be compared with lane i of the
    // chart, whatever order the items were found in.
    std::sort(lanes.begin(), lanes.end(), [](QQuickItem* a, QQuickItem* b) { return Screen::rectOf(a).y() < Screen::rectOf(b).y(); });
    for (int i = 0; i < 3; ++i) {
        const QRectF rect = Screen::rectOf(lanes[i]);
        const SyncMapChart::Lane lane = chart->lane(static_cast<size_t>(i), rect.width(), rect.height());
        // Each bar is read in the middle of its width, away from softened edges: a bar at x 100
        // that is 40 wide is read at 120.
        for (const SyncMapChart::Rect& bar : lane.bars)
            EXPECT_TRUE(Screen::near(Screen::at(image, rect.topLeft() + QPointF(bar.x + bar.width / 2, 9)), Style::ink())) << i;
        // The shoot's one marker runs through every lane, including that of the recorder without a
        // placed clip.
        ASSERT_EQ(lane.markers.size(), 1u);
        const SyncMapChart::Rect& marker = lane.markers[0];
        // The marker is thin and may fall between two pixels, so a strip 3 wide and 2 high is
        // searched: for a marker at x 200 it runs from 199 to 202.
        EXPECT_TRUE(Screen::holds(image, QRectF(rect.x() + marker.x - 1, rect.y() + 4, 3, 2), Style::recRed(), 60)) << i;
    }
    // The sound recorder has no placed clip: its lane is plain grey away from the marker.
    const QRectF sound = Screen::rectOf(lanes[2]);
    EXPECT_TRUE(Screen::near(Screen::at(image, sound.topLeft() + QPointF(3, 9)), Style::grey(0.9)));
    const QStringList texts = screen.texts();
    EXPECT_TRUE(texts.contains(QString::fromStdString(chart->startText())));
    EXPECT_TRUE(texts.contains(QString::fromStdString(chart->endText())));
}

// Goes through the controls one after another on the same state. Questions pile up in the ports,
// so each step reads the last one.
TEST(SessionScreen, ControlsCallTheModel) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    click(textItem(screen, QStringLiteral("SHOW")));
    ASSERT_EQ(state->ports.revealed.size(), 1u);
    EXPECT_EQ(state->ports.revealed[0], *state->model->savedTo());

    // The prompt names CAM A, so the button found here has to belong to the first card, and the
    // model has to pass on which camera was meant.
    click(screen.find(QStringLiteral("folderButton")));
    ASSERT_FALSE(state->ports.questions.empty());
    EXPECT_EQ(state->ports.questions.back().chooser, "folder");
    EXPECT_EQ(state->ports.questions.back().prompt, "Choose the folder holding CAM A's clips.");

    click(button(screen, QStringLiteral("SAVE SESSION LOG")));
    EXPECT_EQ(state->ports.questions.back().chooser, "save");
    EXPECT_EQ(state->ports.questions.back().name, "SHOOT 12 MAR.tallyhive");
    // The .xml ending belongs to the default export format, so this check relies on no other
    // format being left in the settings by an earlier test.
    click(button(screen, QStringLiteral("EXPORT SYNC MAP")));
    EXPECT_EQ(state->ports.questions.back().name, "SHOOT 12 MAR SYNC MAP.xml");
}

// Three parts: choosing a format changes the file that is written, the open list takes the click
// over the button beneath it, and the stored choice comes back at the next start. The setting is
// removed first, so the first part begins with the default.
TEST(SessionScreen, TheExportChoiceWritesTheChosenEditorsFileAndIsKept) {
    settingsStore().remove(QStringLiteral("lastExportFormat"));
    {
        auto state = sessionOfThreeCameras();
        Screen screen(*state->presenter);
        QQuickItem* choice = screen.find(QStringLiteral("exportFormat"));
        ASSERT_NE(choice, nullptr);
        EXPECT_TRUE(choice->isVisible());
        EXPECT_TRUE(screen.texts().contains(QStringLiteral("PREMIERE PRO")));
        // Looks for the header inside the export choice, because other dropdowns use the same
        // object name for theirs.
        click(choice->findChild<QQuickItem*>(QStringLiteral("dropdownHeader")));
        for (const char* editor :
             {"PREMIERE PRO", "FINAL CUT PRO", "DAVINCI RESOLVE", "AVID MEDIA COMPOSER", "KDENLIVE", "SHOTCUT"})
            EXPECT_TRUE(screen.texts().contains(QString::fromUtf8(editor))) << editor;
        click(screen.find(QStringLiteral("dropdownRow:mlt")));
        // The choice is already stored at this point, before anything has been exported.
        EXPECT_EQ(settingsStore().value(QStringLiteral("lastExportFormat")).toString(), QStringLiteral("mlt"));
        // The answer is queued before the click, since the export asks for a path and uses the
        // reply while the click is being handled.
        state->ports.saveAnswers.push_back(state->folder / "map.mlt");
        click(button(screen, QStringLiteral("EXPORT SYNC MAP")));
        EXPECT_EQ(state->ports.questions.back().name, "SHOOT 12 MAR SYNC MAP.mlt");
        EXPECT_EQ(state->ports.questions.back().type, FileType::mlt());
        std::ifstream written(state->folder / "map.mlt");
        std::string head;
        // The first line is read only to get past it; the second must open the mlt element. A
        // backward search that may start no later than position 0 amounts to asking whether the
        // line begins with these words.
        std::getline(written, head);
        std::getline(written, head);
        EXPECT_EQ(head.rfind("<mlt ", 0), 0u) << head;
    }
    // In the smallest window the open list reaches over the close button, and its rows still take the click.
    {
        auto state = sessionOfThreeCameras();
        Screen screen(*state->presenter, Style::smallestWindowWidth, Style::smallestWindowHeight);
        QQuickItem* choice = screen.find(QStringLiteral("exportFormat"));
        ASSERT_NE(choice, nullptr);
        click(choice->findChild<QQuickItem*>(QStringLiteral("dropdownHeader")));
        // Over the close button's words, whichever row lies there.
        QQuickItem* close = screen.find(QStringLiteral("closeSession"));
        ASSERT_NE(close, nullptr);
        // The point comes from the button underneath, while the event goes to the window, which
        // passes it to whatever lies on top there.
        const QPointF over = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
        QTest::mouseClick(screen.window(), Qt::LeftButton, Qt::NoModifier, over.toPoint());
        Screen::settle();
        EXPECT_NE(state->presenter->exportFormat(), QStringLiteral("xmeml")) << "no row took the click";
        // An open document shows that the press did not go through to the close button.
        EXPECT_TRUE(state->model->doc().has_value()) << "the click closed the session";
    }
    // The next start offers the last choice; a name no format has falls back to Premiere's.
    for (auto [stored, shown] : {std::pair{"otio", "DAVINCI RESOLVE"}, std::pair{"mlt", "SHOTCUT"}, std::pair{"kdenlive", "KDENLIVE"},
                                 std::pair{"fcpxml", "FINAL CUT PRO"}, std::pair{"ale", "AVID MEDIA COMPOSER"},
                                 std::pair{"avid", "PREMIERE PRO"}}) {
        // Written before each new state is built, as at a real start. The name avid belongs to no
        // format and so shows Premiere Pro; Avid's own entry is stored as ale.
        settingsStore().setValue(QStringLiteral("lastExportFormat"), QString::fromUtf8(stored));
        auto state = sessionOfThreeCameras();
        Screen screen(*state->presenter);
        QQuickItem* choice = screen.find(QStringLiteral("exportFormat"));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->findChild<QQuickItem*>(QStringLiteral("dropdownTitle"))->property("text").toString(),
                  QString::fromUtf8(shown))
            << stored;
    }
    settingsStore().remove(QStringLiteral("lastExportFormat"));
}

// Follows one export from the queued answer to the line in the header, then uses the button beside
// that line to show the file.
TEST(SessionScreen, AfterExportTheHeaderSaysWhereTheFileWentAndShowsIt) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    // The item exists from the start and stays hidden while nothing has been exported.
    EXPECT_EQ(screen.find(QStringLiteral("exportedLine"))->isVisible(), false);
    // The folder is made beforehand so that the export can write into it. The header then names
    // just this folder and the file, not the full path.
    std::filesystem::create_directories(state->folder / "Edits");
    state->ports.saveAnswers.push_back(state->folder / "Edits" / "SHOOT 12 MAR SYNC MAP.xml");
    click(button(screen, QStringLiteral("EXPORT SYNC MAP")));
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("SYNC MAP SAVED / Edits/SHOOT 12 MAR SYNC MAP.xml")));
    // The count before the click is kept so that the check is about the one reveal this button
    // causes.
    const size_t revealed = state->ports.revealed.size();
    click(screen.find(QStringLiteral("showExported")));
    ASSERT_EQ(state->ports.revealed.size(), revealed + 1);
    EXPECT_EQ(state->ports.revealed.back(), state->folder / "Edits" / "SHOOT 12 MAR SYNC MAP.xml");
}

// Turns the wheel over the middle of an item. The angle is in eighths of a degree, so 120 is the
// 15 degrees of one ordinary notch, and a negative y scrolls down. The pixel distance is left
// empty, as with a plain mouse wheel.
void wheel(Screen& screen, QQuickItem* over, QPoint angle, QPoint pixels = {}) {
    const QPointF at = Screen::rectOf(over).center();
    // The event can live on the stack because sendEvent delivers it before returning and does not
    // take ownership.
    QWheelEvent event(at, screen.window()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(screen.window(), &event);
    Screen::settle();
}

TEST(SessionScreen, AWheelNotchMovesThreeRowsAndTheKeysMoveByPagesAndToTheEnds) {
    // Needs far more rows than the window can show, or neither the wheel nor the keys would have
    // anywhere to go.
    auto state = largeSession(2, 60);
    Screen screen(*state->presenter);
    QQuickItem* body = screen.find(QStringLiteral("sessionBody"));
    ASSERT_NE(body, nullptr);
    // Reads the position afresh at each call. Checks compare against the position at the top,
    // which need not be 0.
    auto y = [&] { return body->property("contentY").toDouble(); };
    const double top = y();
    wheel(screen, body, {0, -120});
    // A row is 26 high, so three rows make 78; one pixel of slack allows for rounding. Changing
    // the row height means changing this figure too.
    EXPECT_NEAR(y() - top, 3 * 26, 1) << "one notch, three rows";
    wheel(screen, body, {0, 120});
    EXPECT_NEAR(y(), top, 1);
    EXPECT_TRUE(screen.find(QStringLiteral("sessionScrollBar"))->isVisible());

    // The paging keys reach the list only while it has the keyboard, so that is made sure of
    // before the first key.
    body->forceActiveFocus();
    ASSERT_TRUE(body->hasActiveFocus());
    QTest::keyClick(screen.window(), Qt::Key_PageDown);
    Screen::settle();
    // Asks for more than half a view, not an exact page, which leaves room for some overlap
    // between pages.
    EXPECT_GT(y() - top, body->height() / 2);
    QTest::keyClick(screen.window(), Qt::Key_End);
    Screen::settle();
    const double bottom = y();
    EXPECT_TRUE(body->property("atYEnd").toBool());
    QTest::keyClick(screen.window(), Qt::Key_PageUp);
    Screen::settle();
    EXPECT_LT(y(), bottom);
    QTest::keyClick(screen.window(), Qt::Key_Home);
    Screen::settle();
    EXPECT_TRUE(body->property("atYBeginning").toBool());
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("SYNC MAP")));
}

// Walks to a button by keyboard alone, checks that the user can see where the focus is, and
// presses the button with both keys that should work.
TEST(Keyboard, TabReachesTheButtonsWithAVisibleRingAndReturnPressesThem) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    screen.window()->requestActivate();
    QQuickItem* add = button(screen, QStringLiteral("ADD ANOTHER LOG"));
    ASSERT_NE(add, nullptr);
    // Tab until the button has the keyboard, as a user would; the chain is short.
    for (int i = 0; i < 40 && !add->hasActiveFocus(); ++i) {
        QTest::keyClick(screen.window(), Qt::Key_Tab);
        Screen::settle();
    }
    ASSERT_TRUE(add->hasActiveFocus());
    bool ringShown = false;
    // Other controls have rings of the same name, so only a visible ring inside this button
    // counts.
    for (QQuickItem* ring : screen.findAll(QStringLiteral("focusRing")))
        if (ring->isVisible() && add->isAncestorOf(ring)) ringShown = true;
    EXPECT_TRUE(ringShown);
    // Each key press must ask exactly one more question, so Return brings the count to one more
    // than this and Space to two more.
    const size_t asked = state->ports.questions.size();
    QTest::keyClick(screen.window(), Qt::Key_Return);
    Screen::settle();
    EXPECT_EQ(state->ports.questions.size(), asked + 1);
    QTest::keyClick(screen.window(), Qt::Key_Space);
    Screen::settle();
    EXPECT_EQ(state->ports.questions.size(), asked + 2);
}

TEST(Keyboard, ReturnAndEscapeAnswerTheImportReport) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    // Opening the log that the session came from combines it with itself, which is a quick way to
    // raise the report.
    state->model->open({state->folder / "SHOOT 12 MAR.tallyhive"});
    Screen::settle();
    ASSERT_TRUE(state->model->importReport().has_value());
    QTest::keyClick(screen.window(), Qt::Key_Return);
    Screen::settle();
    EXPECT_FALSE(state->model->importReport().has_value());
    // The first key has cleared the report, so it is raised again before Escape can be tried.
    state->model->open({state->folder / "SHOOT 12 MAR.tallyhive"});
    Screen::settle();
    ASSERT_TRUE(state->model->importReport().has_value());
    QTest::keyClick(screen.window(), Qt::Key_Escape);
    Screen::settle();
    EXPECT_FALSE(state->model->importReport().has_value());
}

// Calls the presenter directly to pin down its rules: a file alone is refused, a card number past
// the last card is refused, and in a mixed drop the file is skipped and the folder taken.
TEST(SessionScreen, CardDropTakesTheFirstFolderAndRefusesFiles) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    const std::filesystem::path file = state->folder / "SHOOT 12 MAR.tallyhive";
    const std::filesystem::path folder = state->folder / "CARD B";
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(state->presenter->dropOnCard(1, {QUrl::fromLocalFile(QString::fromStdString(file.string()))}));
    // A proper folder, so it is the card number 7 that makes this fail; the session has three
    // cards, numbered from 0.
    EXPECT_FALSE(state->presenter->dropOnCard(7, {QUrl::fromLocalFile(QString::fromStdString(folder.string()))}));
    EXPECT_TRUE(state->presenter->dropOnCard(1, {QUrl::fromLocalFile(QString::fromStdString(file.string())),
                                                 QUrl::fromLocalFile(QString::fromStdString(folder.string()))}));
    // Card 1 and entry 1 of the active cameras are the same camera. The folders are kept by camera
    // id, and at() throws if the drop stored nothing for it.
    const Camera camB = state->model->doc()->activeCameras()[1];
    EXPECT_EQ(state->model->folders().at(camB.id), folder);
}

// Drags `paths` from outside to `point` and drops them there, as a file manager does; `whileOver` runs
// while they hover. Whether the window took the drop.
bool dragAndDrop(Screen& screen, QPointF point, const std::vector<std::filesystem::path>& paths,
                 const std::function<void()>& whileOver = {}) {
    // The events below only point to this data, so it has to outlive all three of them.
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
    data.setUrls(urls);
    // Enter, move and drop go out in the order a desktop sends them. The highlights depend on the
    // first two, and a drop on its own would reach a window that knows of no drag.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.window(), &enter);
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.window(), &move);
    Screen::settle();
    // Called between the move and the drop, the only time at which a highlight can be seen.
    if (whileOver) whileOver();
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen.window(), &drop);
    Screen::settle();
    // Both conditions matter: an accepted event whose action was set to ignore still means that
    // nothing was taken.
    return drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

// The name in the head of the camera card of `name` (the chart's lanes carry the same names).
QQuickItem* cardNamed(Screen& screen, const QString& name) {
    for (QQuickItem* item : screen.findAll(QStringLiteral("cardName")))
        if (item->isVisible() && item->property("text").toString() == name) return item;
    return nullptr;
}

// False both when the items of this name are hidden and when there are none.
bool anyVisible(Screen& screen, const QString& objectName) {
    for (QQuickItem* item : screen.findAll(objectName))
        if (item->isVisible()) return true;
    return false;
}

TEST(Drops, ALogDraggedOverTheWindowLightsItUpAndOpens) {
    // A second state that only supplies a log on disk; the window under test starts without a
    // session.
    auto finished = sessionOfThreeCameras();
    auto state = welcomeWithMessage();
    Screen screen(*state->presenter);
    bool lit = false;
    EXPECT_TRUE(dragAndDrop(screen, {700, 400}, {finished->folder / "SHOOT 12 MAR.tallyhive"},
                            [&] { lit = anyVisible(screen, QStringLiteral("windowDropHighlight")); }));
    EXPECT_TRUE(lit);
    EXPECT_FALSE(anyVisible(screen, QStringLiteral("windowDropHighlight")));
    EXPECT_EQ(state->model->logCount(), 1);
}

TEST(Drops, AFolderDraggedOverACardLightsUpThatCardOnly) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    const std::filesystem::path folder = state->folder / "CARD A";
    std::filesystem::create_directories(folder);
    QQuickItem* camA = cardNamed(screen, QStringLiteral("CAM A"));
    ASSERT_NE(camA, nullptr);
    const QPointF onCard = Screen::rectOf(camA).center();
    // Both start at the opposite of what is expected, so the checks also fail if the callback
    // never runs.
    bool cardLit = false, windowLit = true;
    EXPECT_TRUE(dragAndDrop(screen, onCard, {folder}, [&] {
        cardLit = anyVisible(screen, QStringLiteral("cardDropHighlight"));
        windowLit = anyVisible(screen, QStringLiteral("windowDropHighlight"));
    }));
    EXPECT_TRUE(cardLit);
    EXPECT_FALSE(windowLit);
    EXPECT_FALSE(anyVisible(screen, QStringLiteral("cardDropHighlight")));
    // The folder must land on the camera whose card was under the pointer, which is the first of
    // the active ones.
    EXPECT_EQ(state->model->folders().at(state->model->doc()->activeCameras()[0].id), folder);

    // A log dropped on a card is refused there and does not fall through to the window.
    const int logs = state->model->logCount();
    EXPECT_FALSE(dragAndDrop(screen, onCard, {state->folder / "SHOOT 12 MAR.tallyhive"}));
    EXPECT_EQ(state->model->logCount(), logs);
}

// With the report open, neither the cards nor the window may react: a folder over a card and a log
// over the window are both refused, and nothing lights up.
TEST(Drops, NothingIsTakenWhileAnAlertIsUp) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    state->model->open({state->folder / "SHOOT 12 MAR.tallyhive"});  // "Log combined" shows
    Screen::settle();
    ASSERT_TRUE(state->model->importReport().has_value());
    const std::filesystem::path folder = state->folder / "CARD A";
    std::filesystem::create_directories(folder);
    // A copy, not a reference, so the comparison at the end sets the folders before the drops
    // against those after them.
    const auto foldersBefore = state->model->folders();
    const int logs = state->model->logCount();
    QQuickItem* camA = cardNamed(screen, QStringLiteral("CAM A"));
    ASSERT_NE(camA, nullptr);
    // Starts as true, so that the check fails unless the hover callback has run and seen both
    // highlights dark.
    bool lit = true;
    EXPECT_FALSE(dragAndDrop(screen, Screen::rectOf(camA).center(), {folder}, [&] {
        lit = anyVisible(screen, QStringLiteral("cardDropHighlight")) || anyVisible(screen, QStringLiteral("windowDropHighlight"));
    }));
    EXPECT_FALSE(lit);
    EXPECT_FALSE(dragAndDrop(screen, {700, 700}, {state->folder / "SHOOT 12 MAR.tallyhive"}));
    EXPECT_EQ(state->model->folders(), foldersBefore);
    EXPECT_EQ(state->model->logCount(), logs);
}

// Puts a scan of its own in place of the real one and holds it at two of nine files, so the screen
// can be examined halfway through a reading.
TEST(SessionScreen, ReadingShowsInPlaceOfTheClips) {
    auto state = sessionOfThreeCameras();
    // Atomic because the scan waits for it on another thread while the test goes on looking at the
    // window.
    std::atomic<bool> release{false};
    state->scans.use([&release](const std::filesystem::path&, const MediaReader::Progress& progress,
                                const std::atomic<bool>*) {
        // Progress is reported before the wait, so the count of 2 of 9 stays on screen until the
        // test lets the scan finish.
        progress(2, 9);
        while (!release) QThread::msleep(2);
        return FolderContents{};
    });
    Screen screen(*state->presenter);
    const Camera camA = state->model->doc()->activeCameras()[0];
    // The folder need not exist, since the replacement scan ignores the path it is given.
    state->model->setFolder(state->folder / "OTHER", camA);
    // Progress comes from the scanning thread, so the text may appear a little after setFolder
    // returns. Later checks rely on this wait.
    ASSERT_TRUE(Screen::waitFor([&] { return screen.texts().contains(QStringLiteral("2 OF 9 FILES")); }));
    const QStringList texts = screen.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("READING CLIPS...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2 OF 9 FILES")));
    // The clips from the earlier folder must be gone during the reading, not only after it.
    EXPECT_FALSE(texts.contains(QStringLiteral("A001C001_250312AB.MP4")));
    release = true;
    ASSERT_TRUE(Screen::waitFor([&] { return state->model->reading().empty(); }));
    EXPECT_FALSE(screen.texts().contains(QStringLiteral("READING CLIPS...")));
}

TEST(SessionScreen, ImportReportShowsUntilOk) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    state->model->open({state->folder / "SHOOT 12 MAR.tallyhive"});
    Screen::settle();
    QQuickItem* alert = screen.find(QStringLiteral("importReport"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("Log combined")));
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("SESSION / 2 LOGS")));
    // Only the closing sentence and the blank line before it are fixed here; what precedes them
    // depends on the logs.
    EXPECT_TRUE(screen.find(QStringLiteral("alertMessage"))->property("text").toString().endsWith(QStringLiteral("\n\nNothing was replaced.")));
    click(textItem(screen, QStringLiteral("OK")));
    // The alert is hidden and not destroyed, so the pointer taken before the click can still be
    // asked.
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(state->model->importReport().has_value());
}

// Builds a session of one camera by hand, writes it out and opens it the usual way, then gives the
// camera a folder in which nothing is found. Without a placed clip there is nothing to export.
TEST(SessionScreen, NothingPlacedMeansNoExport) {
    auto state = std::make_unique<DeskState>();
    SessionDoc doc = SessionDoc::create("EMPTY", FrameRate{25, false}, shootStart);
    doc.endedAt = shootStart + 60;
    Camera cam = Camera::create("CAM A", Camera::Link::bluetooth);
    doc.cameras = {cam};
    const std::filesystem::path log = state->folder / "empty.tallyhive";
    // The stream is a temporary and closes at the end of this statement, so the log is complete on
    // disk before open reads it.
    std::ofstream(log) << doc.encoded();
    state->model->open({log});
    // Must be in place before setFolder, which starts the scan.
    state->scans.use([](const std::filesystem::path&, const MediaReader::Progress&,
                        const std::atomic<bool>*) { return FolderContents{}; });
    state->model->setFolder(state->folder, cam);
    ASSERT_TRUE(Screen::waitFor([&] { return state->model->reading().empty(); }));
    Screen screen(*state->presenter);
    QQuickItem* exportButton = button(screen, QStringLiteral("EXPORT SYNC MAP"));
    ASSERT_NE(exportButton, nullptr);
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_DOUBLE_EQ(exportButton->opacity(), 0.35);
    // A disabled button must swallow the press, so none of the recorded questions may be one about
    // saving. Other questions would not matter here.
    click(exportButton);
    for (const auto& question : state->ports.questions) EXPECT_NE(question.chooser, "save");
    const QStringList texts = screen.texts();
    EXPECT_FALSE(texts.contains(QStringLiteral("SYNC MAP")));  // no clips: no sync map block
    EXPECT_TRUE(texts.contains(QStringLiteral("No video or WAV files found in this folder.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("NO LOG OR SCAN / ")));
}

// --- Live ---

TEST(LiveView, HeaderRowsAndJoinPanel) {
    // A running session with one camera rolling, one in need of a scan and one locked, so each
    // kind of row is on screen at the same time.
    auto state = liveSession();
    Screen screen(*state->presenter);
    const QStringList texts = screen.texts();
    for (const char* expected :
         {"SESSION / LIVE", "SHOOT 12 MAR", "25 FPS / 3 DEVICES / 0 PHONES LINKED / CLOCK LAPTOP TIME", "09:44:20:00",
          "1 ROLLING", "CAM A", "FX6 / BLUETOOTH / OPERATOR 1", "2 CLIPS", "ROLLING 00:50", "CAM B",
          "A7S III / TIMECODE SCAN / OPERATOR 2", "SCAN NEEDED", "CAM C", "1 CLIP", "TC LOCKED 02:40 AGO",
          "JOIN THIS SESSION", "MASTER CLOCK", "FREE RUN TIMECODE", "PHONES LINKED",
          "None yet. Phones link when they are nearby or on the same Wi-Fi.", "LIVE / SESSION RUNNING", "MARK",
          "END SESSION FOR EVERYONE", "Drops a marker on the timeline at this moment."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(texts.contains(QStringLiteral("CLOSE SESSION")));
    EXPECT_FALSE(texts.contains(QStringLiteral("WAITING FOR CAMERAS")));
    // Only the form of the running clock is checked, four pairs of digits, and not the time it
    // shows.
    const QString clock = screen.find(QStringLiteral("runningClock"))->property("text").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d$")).match(clock).hasMatch()) << clock.toStdString();

    const QImage image = screen.grab();
    EXPECT_TRUE(Screen::holds(image, Screen::rectOf(screen.find(QStringLiteral("liveStatus"))), Style::recRed(), 30));
    EXPECT_TRUE(Screen::holds(image, Screen::rectOf(textItem(screen, QStringLiteral("SCAN NEEDED"))), Style::orangeText(), 30));
    QQuickItem* qr = screen.find(QStringLiteral("qr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->property("status").toInt(), 1);  // Image.Ready
    const QRectF qrRect = Screen::rectOf(qr);
    // Finding both black and white inside the rectangle shows that the code was really drawn,
    // beyond the image being reported as ready.
    EXPECT_TRUE(Screen::holds(image, qrRect, QColor(0, 0, 0), 5));
    EXPECT_TRUE(Screen::holds(image, qrRect, QColor(255, 255, 255), 5));
    // The panel is 300 wide; less 48 and 24 that leaves 228 for the code.
    EXPECT_NEAR(qrRect.width(), 300 - 48 - 24, 0.5);

    // Rows in camera order: the rolling one framed in red, its open recording red up to now.
    QList<QQuickItem*> strips = screen.findAll(QStringLiteral("strip"));
    ASSERT_EQ(strips.size(), 3);
    std::sort(strips.begin(), strips.end(), [](QQuickItem* a, QQuickItem* b) { return Screen::rectOf(a).y() < Screen::rectOf(b).y(); });
    // The strip spans 200 seconds, so a moment lies at width * seconds / 200. Second 50 is a
    // quarter of the way along, inside the first recording. Second 120 is in the gap, since the
    // open recording is 50 seconds old and began at 150. Three pixels from the right edge is
    // almost now.
    const QRectF stripA = Screen::rectOf(strips[0]);
    EXPECT_TRUE(Screen::near(Screen::at(image, stripA.topLeft() + QPointF(stripA.width() - 3, 8)), Style::recRed()));  // open to now
    EXPECT_TRUE(Screen::near(Screen::at(image, stripA.topLeft() + QPointF(stripA.width() * 50 / 200, 8)), Style::ink()));  // 20..80 s
    EXPECT_TRUE(Screen::near(Screen::at(image, stripA.topLeft() + QPointF(stripA.width() * 120 / 200, 8)), Style::grey(0.9)));
    // Two steps up from the strip is its row. Half a pixel below the top edge the point falls on
    // the frame, which is red for the camera that is rolling and the ordinary rule colour for the
    // next one.
    const QRectF rowA = Screen::rectOf(strips[0]->parentItem()->parentItem());
    EXPECT_TRUE(Screen::near(Screen::at(image, rowA.topLeft() + QPointF(rowA.width() / 2, 0.5)), Style::recRed()));
    const QRectF rowB = Screen::rectOf(strips[1]->parentItem()->parentItem());
    EXPECT_TRUE(Screen::near(Screen::at(image, rowB.topLeft() + QPointF(rowB.width() / 2, 0.5)), Style::rule()));
}

// Follows the choice of address from the first default, through a pick in the list, to a new state
// that reads it back, and last to a laptop that no longer has that address.
TEST(LiveView, JoinPanelShowsThePageAtTheAddressTheUserKeeps) {
    settingsStore().remove(QStringLiteral("phonePage.address"));
    // The presenter is given a pointer, so the page is declared before the states that use it and
    // outlives them.
    const FixedJoinPage page({QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.7")});
    auto state = liveSession();
    state->presenter->setJoinPage(&page);
    Screen screen(*state->presenter);
    // Looks the item up at each call, so that every check reads the link as it is now.
    const auto link = [&] { return screen.find(QStringLiteral("joinLink"))->property("text").toString(); };
    const QString code = QStringLiteral("/tallyhive/app/#j=");
    EXPECT_TRUE(link().startsWith(QStringLiteral("https://192.168.1.20:8443") + code)) << link().toStdString();
    EXPECT_EQ(screen.find(QStringLiteral("fingerprint"))->property("text").toString(),
              QStringLiteral("CERTIFICATE 3A:7F:C2:19:E4:5B:08:D6…"));
    QQuickItem* picker = screen.find(QStringLiteral("addressPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());

    // Picked in the list: the link and the code follow, and the choice outlives the window.
    const QString qrBefore = state->presenter->property("qrSource").toString();
    // Setting the selection stands in for picking a row; the link, the code and the stored setting
    // all have to follow from it.
    picker->setProperty("selection", QStringLiteral("10.0.0.7"));
    Screen::settle();
    EXPECT_TRUE(link().startsWith(QStringLiteral("https://10.0.0.7:8443") + code)) << link().toStdString();
    // The code carries the link, so its source must change along with the address.
    EXPECT_NE(state->presenter->property("qrSource").toString(), qrBefore);
    EXPECT_EQ(settingsStore().value(QStringLiteral("phonePage.address")).toString(), QStringLiteral("10.0.0.7"));
    // An address the laptop does not have changes nothing.
    state->presenter->chooseAddress(QStringLiteral("172.16.0.9"));
    EXPECT_TRUE(link().startsWith(QStringLiteral("https://10.0.0.7:8443") + code));
    {
        // A second state with the same page has only the stored setting to go by, so it shows
        // whether the choice was really kept.
        auto again = liveSession();
        again->presenter->setJoinPage(&page);
        EXPECT_TRUE(again->presenter->property("joinLink").toString().startsWith(QStringLiteral("https://10.0.0.7:8443")));
    }
    // On another network the kept address is gone: the laptop's first one stands in.
    const FixedJoinPage elsewhere({QStringLiteral("172.20.1.4")});
    auto moved = liveSession();
    moved->presenter->setJoinPage(&elsewhere);
    EXPECT_TRUE(moved->presenter->property("joinLink").toString().startsWith(QStringLiteral("https://172.20.1.4:8443")));
    // A kept address would decide which link later tests see first.
    settingsStore().remove(QStringLiteral("phonePage.address"));
}

// Either of the two discovery problems must bring up the notice, and it has to go again once
// discovery works. The problems follow each other directly, so the second is also a change from
// one problem to another.
TEST(LiveView, SaysWhenPhonesCannotFindTheLaptopAndHowToFixIt) {
    auto state = liveSession();
    Screen screen(*state->presenter);
    QQuickItem* notice = screen.find(QStringLiteral("discoveryNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    for (Discovery problem : {Discovery::noAvahi, Discovery::noSystemBus}) {
        state->presenter->setDiscovery(problem);
        Screen::settle();
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(screen.texts().contains(QStringLiteral("PHONES CANNOT FIND THIS LAPTOP")));
        // Above the cameras, where it is seen first.
        EXPECT_LT(Screen::rectOf(notice).bottom(), Screen::rectOf(screen.findAll(QStringLiteral("strip")).value(0)).top());
    }
    state->presenter->setDiscovery(Discovery::available);
    Screen::settle();
    EXPECT_FALSE(notice->isVisible());
}

// The presenter gets a function that returns the current problem as text, where no text means no
// problem. The notice and its advice both follow from that answer.
TEST(LiveView, SaysWhenPhonesCannotTakeTheLaptopsClockAndWhatToDo) {
    auto state = liveSession();
    Screen screen(*state->presenter);
    QQuickItem* notice = screen.find(QStringLiteral("sessionClockNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible()) << "nobody asked, nothing to say";
    std::string problem = "Too many open files";
    state->presenter->setSessionClock([&problem] { return problem; });
    Screen::settle();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("PHONES CANNOT TAKE THIS LAPTOP'S CLOCK")));
    // The system's own words are quoted in brackets inside the advice, so the user can pass them
    // on.
    EXPECT_TRUE(state->presenter->sessionClockAdvice().contains(QStringLiteral("(Too many open files)")));
    EXPECT_LT(Screen::rectOf(notice).bottom(), Screen::rectOf(screen.findAll(QStringLiteral("strip")).value(0)).top());

    // Answered (a later session found a port): the notice goes.
    problem.clear();
    // Clearing the string announces nothing by itself, so the function is handed over again to
    // make the presenter ask once more.
    state->presenter->setSessionClock([&problem] { return problem; });
    Screen::settle();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(state->presenter->sessionClockAdvice().isEmpty());
}

// Makes the copies fail, checks that the notice lasts as long as the failure does, then clears the
// obstacle and checks that the next copy takes the notice away.
TEST(LiveView, SaysWhileTheSessionIsNotBeingSavedUntilACopyIsWritten) {
    auto state = welcome();
    state->model->startLive("FULL", FrameRate{25, false});
    Screen screen(*state->presenter);
    QQuickItem* notice = screen.find(QStringLiteral("copyNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    // The copies' folder is a file now: no copy can be written under it.
    const std::filesystem::path folder = DeskModel::sessionsFolder();
    std::filesystem::remove_all(folder);
    // A file now has the folder's name, so nothing can be created beneath it. Unlike withdrawn
    // write permission, this also stops a test that runs as root.
    std::ofstream(folder) << "in the way";
    // A marker changes the session, which makes the model try to write a copy; that attempt is
    // what brings the failure to light.
    state->model->mark();
    Screen::settle();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("THE SESSION IS NOT BEING SAVED")));
    // The advice names the folder, so the user knows where to look.
    EXPECT_TRUE(state->presenter->copyAdvice().contains(QString::fromStdString(folder.string())));
    // It stays while copies keep failing.
    state->model->mark();
    Screen::settle();
    EXPECT_TRUE(notice->isVisible());

    // Only the obstacle is removed and no folder is put back, so the copy after the next marker
    // can succeed only if the folder is created along the way.
    std::filesystem::remove(folder);
    state->model->mark();
    Screen::settle();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(state->presenter->copyAdvice().isEmpty());
    state->model->clear();
}

// Occupies a port, tells the page server to use that very port, and checks that the window
// explains the failure; then frees the port and checks that the notice goes.
TEST(LiveView, SaysWhenThePhonePageCannotBeServedAndHowToFixIt) {
    auto state = liveSession();
    QTcpServer taken;
    // Port 0 lets the system pick a free one, so the test does not clash with whatever else is
    // running. Its number is then passed on to the page server.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir certificate;
    PhonePageServer::Options options;
    options.port = taken.serverPort();
    options.listenOn = QHostAddress::LocalHost;
    options.certificateFolder = certificate.path();
    PhonePageServer page([] { return 0.0; }, options);
    page.start(state->model->doc()->id, JoinSecret{}, {});
    // Confirms the setup: if the server had found a way to listen, the checks on the notice would
    // have nothing to show.
    ASSERT_FALSE(page.listening());
    const ServedJoinPage served(page);

    Screen screen(*state->presenter);
    QQuickItem* notice = screen.find(QStringLiteral("phonePageNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible()) << "no page, no notice";
    state->presenter->setJoinPage(&served);
    Screen::settle();
    EXPECT_TRUE(notice->isVisible());
    const QStringList texts = screen.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("PHONES CANNOT LOAD THE PHONE PAGE")));
    const QString advice = state->presenter->phonePageAdvice();
    // The advice must name the port that was tried and, in the next check, the setting that
    // changes it.
    EXPECT_TRUE(advice.contains(QStringLiteral("port %1: ").arg(taken.serverPort()))) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("phonePage.port"))) << advice.toStdString();
    EXPECT_LT(Screen::rectOf(notice).bottom(), Screen::rectOf(screen.findAll(QStringLiteral("strip")).value(0)).top());

    // Once the port is free and the page serves, the notice goes.
    taken.close();
    // The same server object is started again, this time for another session id, once the port is
    // free.
    page.start(Uuid::random(), JoinSecret{}, {});
    ASSERT_TRUE(page.listening());
    // Giving the presenter the page again makes it look at the new state of the server.
    state->presenter->setJoinPage(&served);
    Screen::settle();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(state->presenter->phonePageAdvice().isEmpty());
}

TEST(LiveView, WaitingForCameras) {
    // Without cameras the list gives way to a waiting message, and the session's age of 42 seconds
    // is shown as running time.
    auto state = liveWithoutCameras();
    Screen screen(*state->presenter);
    const QStringList texts = screen.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("WAITING FOR CAMERAS")));
    EXPECT_TRUE(texts.contains(QStringLiteral("25 FPS / 0 DEVICES / 0 PHONES LINKED / CLOCK LAPTOP TIME")));
    EXPECT_TRUE(texts.contains(QStringLiteral("RUNNING 00:42")));
}

// The button only opens a question. Cancelling must leave the session live, and the dialog, which
// exists hidden from the start, must hide again.
TEST(LiveView, EndButtonAsksFirstAndCancelChangesNothing) {
    auto state = liveSession();
    Screen screen(*state->presenter);
    QQuickItem* dialog = screen.find(QStringLiteral("endConfirmation"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    click(button(screen, QStringLiteral("END SESSION FOR EVERYONE")));
    EXPECT_TRUE(dialog->isVisible());
    const QStringList texts = screen.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("End the session for everyone?")));
    EXPECT_TRUE(texts.contains(QStringLiteral("End for everyone")));
    click(visibleNamed(screen, QStringLiteral("alertCancel")));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(state->model->isLive());
}

// Closing the window asks, and waits for the answer, before a live session can die with it.
TEST(LiveView, ClosingTheWindowAsksBeforeTheSessionEnds) {
    auto state = liveSession();
    Screen screen(*state->presenter);
    // The shell steps in when the window closes. It is declared after the screen and so is gone
    // before the window it refers to.
    DeskShell shell(*screen.window(), *state->model, state->phones, *state->presenter);
    QQuickItem* dialog = screen.find(QStringLiteral("quitConfirmation"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());

    // Asks for a close as the window's own button would. The shell holds it back while the session
    // is live and shows the question instead.
    screen.window()->close();
    Screen::settle();
    EXPECT_TRUE(screen.window()->isVisible()) << "the close waits for the answer";
    EXPECT_TRUE(dialog->isVisible());
    const QStringList texts = screen.texts();
    for (const char* expected : {"End the live session for everyone?", "Keep hosting", "Quit"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;

    // Escape only closes the question: the window and the session stay as they were.
    QTest::keyClick(screen.window(), Qt::Key_Escape);
    Screen::settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(screen.window()->isVisible());
    EXPECT_TRUE(state->model->isLive());

    // Keep hosting: the session runs on without the window in front; a second launch brings it back.
    screen.window()->close();
    Screen::settle();
    // In this dialog the confirm button means keep hosting and the other button means quit, while
    // in the dialog for ending the session the confirm button ends it.
    click(visibleNamed(screen, QStringLiteral("alertConfirm")));
    EXPECT_TRUE(state->model->isLive());
    // With a system tray the window hides and the shell stays reachable there. Without one it may
    // only be minimised, or the user would have no way back to it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_TRUE(shell.inTray());
        EXPECT_FALSE(screen.window()->isVisible());
    } else {
        EXPECT_TRUE(screen.window()->windowStates() & Qt::WindowMinimized);
    }
    shell.bringBack();
    Screen::settle();
    EXPECT_TRUE(screen.window()->isVisible());
    EXPECT_FALSE(screen.window()->windowStates() & Qt::WindowMinimized);
    EXPECT_FALSE(shell.inTray());

    // Quit ends the session here, for everyone, and only then lets the application go.
    QSignalSpy finished(&shell, &DeskShell::finished);
    screen.window()->close();
    Screen::settle();
    click(visibleNamed(screen, QStringLiteral("alertOther")));
    EXPECT_FALSE(state->model->isLive());
    if (state->phones.closingWithin) {
        // The phones are given their moment to take the finished log; the application waits for them.
        EXPECT_EQ(finished.count(), 0);
        // The test plays the part of the phones' link here and reports that closing is done, which
        // lets the shell go on to finish.
        state->phones.finishClosing();
    }
    // The count is tried first because wait only notices signals sent after it is called; one that
    // came earlier would otherwise cost a full minute and then fail.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
}

// Quits with one phone's final log outstanding and follows the shell through its two dialogs:
// waiting for the log, then saying that it is missing. The finished signal may come only after the
// second is confirmed.
TEST(LiveView, QuittingWaitsForThePhonesFinalLogsAndSaysWhichDidNotArrive) {
    auto state = liveSession();
    Screen screen(*state->presenter);
    DeskShell shell(*screen.window(), *state->model, state->phones, *state->presenter);
    QSignalSpy finished(&shell, &DeskShell::finished);
    screen.window()->close();
    Screen::settle();
    click(visibleNamed(screen, QStringLiteral("alertOther")));
    // Plays the link's report that a phone still owes its log; the name given here is the one the
    // dialog has to show.
    state->phones.awaiting(QStringLiteral("ANNA"), PhoneSender::peer(QStringLiteral("ANNA#1A2B")), false);
    Screen::settle();
    EXPECT_EQ(state->phones.closingWithin, DeskShell::finalWaitMs) << "the host's wait, no shorter grace";

    // While it waits the window says for whom and offers to stop; closing it again does not go.
    QQuickItem* waiting = screen.find(QStringLiteral("finalLogsWaiting"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->isVisible());
    QStringList texts = screen.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("WAITING FOR A PHONE'S LOG"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("STOP WAITING")));
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral("final log of ANNA is in")));
    screen.window()->close();
    Screen::settle();
    EXPECT_TRUE(screen.window()->isVisible());
    // Closing the window a second time must not cut the waiting short.
    EXPECT_EQ(finished.count(), 0);

    // Stop waiting: the link gives the phone up and closes; the window says whose log is missing and
    // what to collect, and quits only when told.
    click(visibleNamed(screen, QStringLiteral("alertConfirm")));
    EXPECT_TRUE(state->phones.stoppedWaiting);
    // Acts out the link giving up, in order: nobody is awaited any more, the phone is reported as
    // given up, and closing ends last, by which time the shell must know whose log to name.
    state->phones.awaited.clear();
    state->phones.giveUp(QStringLiteral("ANNA"), PhoneSender::peer(QStringLiteral("ANNA#1A2B")), false);
    state->phones.finishClosing();
    Screen::settle();
    EXPECT_FALSE(waiting->isVisible());
    QQuickItem* missing = screen.find(QStringLiteral("finalLogsMissing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->isVisible());
    texts = screen.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("A FINAL LOG IS MISSING"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral("the log its Tallyhive app keeps")));
    // The dialog about the missing log still holds the application open, even though the link has
    // already closed.
    EXPECT_EQ(finished.count(), 0);
    click(visibleNamed(screen, QStringLiteral("alertConfirm")));
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
}

TEST(LiveView, ClosingTheWindowWithoutALiveSessionAsksNothing) {
    auto state = sessionOfThreeCameras();
    Screen screen(*state->presenter);
    screen.window()->close();
    Screen::settle();
    EXPECT_FALSE(screen.window()->isVisible());
    EXPECT_FALSE(screen.find(QStringLiteral("quitConfirmation"))->isVisible());
}

// One window goes through all three screens and back, checking on the way that the typed name, the
// marker, the hold that keeps the laptop awake and the end of the session each reach the model or
// the ports.
TEST(LiveView, FromWelcomeToLiveToSessionToWelcome) {
    auto state = welcomeWithMessage();
    Screen screen(*state->presenter);
    QQuickItem* name = screen.find(QStringLiteral("sessionName"));
    ASSERT_NE(name, nullptr);
    click(name);
    // Selects the suggested name so that the typing replaces it instead of adding to it.
    QTest::keyClick(screen.window(), Qt::Key_A, Qt::ControlModifier);
    for (char c : std::string("  night shoot ")) QTest::keyClick(screen.window(), c);
    click(button(screen, QStringLiteral("START SESSION")));
    EXPECT_EQ(state->presenter->screen(), QStringLiteral("live"));
    ASSERT_TRUE(state->model->doc().has_value());
    // The session's name is trimmed and put in capitals, so the typed "  night shoot " becomes
    // "NIGHT SHOOT", while the field keeps the text as it was typed.
    EXPECT_EQ(state->model->doc()->name, "NIGHT SHOOT");
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("NIGHT SHOOT")));
    // One reason is held while the session is live. The matching release is checked after the end,
    // so the laptop is not kept awake any longer than needed.
    EXPECT_EQ(state->ports.awakeReasons, (std::vector<std::string>{"Live Tallyhive session"}));

    click(button(screen, QStringLiteral("MARK")));
    ASSERT_EQ(state->model->doc()->markers().size(), 1u);
    EXPECT_EQ(state->model->doc()->markers()[0].label, "MARK 1");

    click(button(screen, QStringLiteral("END SESSION FOR EVERYONE")));
    // Confirms in whichever alert is showing, here the one for ending the session; the quit
    // question has a button of the same name but stays hidden.
    click(visibleNamed(screen, QStringLiteral("alertConfirm")));
    EXPECT_FALSE(state->model->isLive());
    EXPECT_EQ(state->presenter->screen(), QStringLiteral("session"));
    EXPECT_TRUE(state->model->doc()->endedForAll.has_value());
    EXPECT_EQ(state->ports.released.size(), 1u);
    EXPECT_FALSE(screen.find(QStringLiteral("endConfirmation"))->isVisible());

    click(textItem(screen, QStringLiteral("CLOSE SESSION")));
    EXPECT_EQ(state->presenter->screen(), QStringLiteral("welcome"));
    // The view's own state outlives the screens: the typed name is still there.
    EXPECT_EQ(screen.find(QStringLiteral("sessionName"))->property("text").toString(), QStringLiteral("  night shoot "));
}

TEST(LiveView, AGuestIsOfferedStopWatching) {
    SessionDoc doc = SessionDoc::create("THEIRS", FrameRate{25, false}, shootStart);
    // An owner other than this laptop makes it a guest in the session, so the button offers to
    // stop watching instead of ending the session for everyone.
    doc.ownerID = "SOMEONE ELSE";
    auto state = std::make_unique<DeskState>(doc, shootStart + 5);
    Screen screen(*state->presenter);
    // As with ending, the press only asks, and the wording has to make clear that the others carry
    // on.
    click(button(screen, QStringLiteral("STOP WATCHING")));
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("Stop watching this session?")));
    EXPECT_TRUE(screen.texts().contains(QStringLiteral("Only this laptop stops. The session carries on for everyone else.")));
}

}  // namespace
}  // namespace tallyhive::ui
