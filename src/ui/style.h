#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

namespace tallyhive {

// The style kit's colours and type, for QML as the singleton `Style`. The six colours come from the
// one palette that the command line's pictures use too; the platform colours (secondary label,
// orange, the card tint) are this desktop's equivalents. Main thread.
class Style : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor rule READ rule CONSTANT)
    Q_PROPERTY(QColor recRed READ recRed CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor signalGreen READ signalGreen CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor clear READ clear CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor orangeText READ orangeText CONSTANT)
    Q_PROPERTY(QColor cardTint READ cardTint CONSTANT)
    Q_PROPERTY(QColor laneFill READ laneFill CONSTANT)
    Q_PROPERTY(QColor heard READ heard CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    // Paddings shared by the screens, in points.
    Q_PROPERTY(int panelPadding MEMBER panelPadding CONSTANT)
    Q_PROPERTY(int screenPadding MEMBER screenPadding CONSTANT)
    Q_PROPERTY(int cardPadding MEMBER cardPadding CONSTANT)
    // Gaps and sizes shared by the screens and controls, in points.
    Q_PROPERTY(int dialogPadding MEMBER dialogPadding CONSTANT)
    Q_PROPERTY(int boxPadding MEMBER boxPadding CONSTANT)
    Q_PROPERTY(int screenTop MEMBER screenTop CONSTANT)
    Q_PROPERTY(int headerBottom MEMBER headerBottom CONSTANT)
    Q_PROPERTY(int ruleGap MEMBER ruleGap CONSTANT)
    Q_PROPERTY(int sectionGap MEMBER sectionGap CONSTANT)
    Q_PROPERTY(int blockGap MEMBER blockGap CONSTANT)
    Q_PROPERTY(int itemGap MEMBER itemGap CONSTANT)
    Q_PROPERTY(int buttonGap MEMBER buttonGap CONSTANT)
    Q_PROPERTY(int inlineGap MEMBER inlineGap CONSTANT)
    Q_PROPERTY(int stripGap MEMBER stripGap CONSTANT)
    Q_PROPERTY(int markGap MEMBER markGap CONSTANT)
    Q_PROPERTY(int lineGap MEMBER lineGap CONSTANT)
    Q_PROPERTY(int paragraphGap MEMBER paragraphGap CONSTANT)
    Q_PROPERTY(int captionGap MEMBER captionGap CONSTANT)
    Q_PROPERTY(int focusOutset MEMBER focusOutset CONSTANT)
    Q_PROPERTY(int focusInset MEMBER focusInset CONSTANT)
    Q_PROPERTY(int hitOutset MEMBER hitOutset CONSTANT)
    Q_PROPERTY(int dropdownRowPadding MEMBER dropdownRowPadding CONSTANT)
    Q_PROPERTY(int menuInset MEMBER menuInset CONSTANT)
    Q_PROPERTY(int dropdownInset MEMBER dropdownInset CONSTANT)
    Q_PROPERTY(int markSize MEMBER markSize CONSTANT)
    Q_PROPERTY(int statusDotSize MEMBER statusDotSize CONSTANT)
    Q_PROPERTY(int sidebarWidth MEMBER sidebarWidth CONSTANT)
    Q_PROPERTY(int joinPanelWidth MEMBER joinPanelWidth CONSTANT)
    Q_PROPERTY(int dialogWidth MEMBER dialogWidth CONSTANT)
    Q_PROPERTY(int pageMargin MEMBER pageMargin CONSTANT)
    Q_PROPERTY(int windowWidth MEMBER windowWidth CONSTANT)
    Q_PROPERTY(int windowHeight MEMBER windowHeight CONSTANT)
    Q_PROPERTY(int smallestWindowWidth MEMBER smallestWindowWidth CONSTANT)
    Q_PROPERTY(int smallestWindowHeight MEMBER smallestWindowHeight CONSTANT)
    // Type sizes, in points, from the smallest print up.
    Q_PROPERTY(int fineSize MEMBER fineSize CONSTANT)
    Q_PROPERTY(int noteSize MEMBER noteSize CONSTANT)
    Q_PROPERTY(int labelSize MEMBER labelSize CONSTANT)
    Q_PROPERTY(int bodySize MEMBER bodySize CONSTANT)
    Q_PROPERTY(int glyphSize MEMBER glyphSize CONSTANT)
    Q_PROPERTY(int largeSize MEMBER largeSize CONSTANT)
    Q_PROPERTY(int titleSize MEMBER titleSize CONSTANT)
    Q_PROPERTY(int cardTitleSize MEMBER cardTitleSize CONSTANT)
    Q_PROPERTY(int cameraNameSize MEMBER cameraNameSize CONSTANT)
    Q_PROPERTY(int boxTitleSize MEMBER boxTitleSize CONSTANT)
    Q_PROPERTY(int brandSize MEMBER brandSize CONSTANT)
    Q_PROPERTY(int screenTitleSize MEMBER screenTitleSize CONSTANT)
    Q_PROPERTY(int clockSize MEMBER clockSize CONSTANT)
    Q_PROPERTY(int welcomeTitleSize MEMBER welcomeTitleSize CONSTANT)
    Q_PROPERTY(int liveClockSize MEMBER liveClockSize CONSTANT)
    // Letter and line spacing, in points.
    Q_PROPERTY(double capsTracking MEMBER capsTracking CONSTANT)
    Q_PROPERTY(double sectionTracking MEMBER sectionTracking CONSTANT)
    Q_PROPERTY(double boxKickerTracking MEMBER boxKickerTracking CONSTANT)
    Q_PROPERTY(double sidebarTracking MEMBER sidebarTracking CONSTANT)
    Q_PROPERTY(double kickerTracking MEMBER kickerTracking CONSTANT)
    Q_PROPERTY(double titleTracking MEMBER titleTracking CONSTANT)
    Q_PROPERTY(double displayTracking MEMBER displayTracking CONSTANT)
    Q_PROPERTY(int noteLeading MEMBER noteLeading CONSTANT)
    Q_PROPERTY(int paragraphLeading MEMBER paragraphLeading CONSTANT)
    Q_PROPERTY(int titleLeading MEMBER titleLeading CONSTANT)
    // Lines and the sizes of fixed parts, in points.
    Q_PROPERTY(int hairline MEMBER hairline CONSTANT)
    Q_PROPERTY(int focusWidth MEMBER focusWidth CONSTANT)
    Q_PROPERTY(int dropFrameWidth MEMBER dropFrameWidth CONSTANT)
    Q_PROPERTY(int clipNameWidth MEMBER clipNameWidth CONSTANT)
    Q_PROPERTY(int clipStartWidth MEMBER clipStartWidth CONSTANT)
    Q_PROPERTY(int clipLengthWidth MEMBER clipLengthWidth CONSTANT)
    Q_PROPERTY(int stripHeight MEMBER stripHeight CONSTANT)
    Q_PROPERTY(int laneHeight MEMBER laneHeight CONSTANT)
    Q_PROPERTY(int laneLabelWidth MEMBER laneLabelWidth CONSTANT)
    Q_PROPERTY(int scrollBarWidth MEMBER scrollBarWidth CONSTANT)
    Q_PROPERTY(int scrollThumbWidth MEMBER scrollThumbWidth CONSTANT)
    Q_PROPERTY(int windowButtonSize MEMBER windowButtonSize CONSTANT)
    Q_PROPERTY(int welcomeBoxWidth MEMBER welcomeBoxWidth CONSTANT)
    Q_PROPERTY(double pressedOpacity MEMBER pressedOpacity CONSTANT)
    Q_PROPERTY(double disabledOpacity MEMBER disabledOpacity CONSTANT)

public:
    explicit Style(QObject* parent = nullptr);

    static QColor ink();
    static QColor paper();
    static QColor rule();
    static QColor recRed();
    static QColor amber();
    static QColor signalGreen();
    static QColor white() { return QColor(255, 255, 255); }
    static QColor clear() { return QColor(0, 0, 0, 0); }
    // De-emphasised text: a grey dark enough for 4.5:1 on paper and on the card tint (WCAG AA).
    static QColor secondary();
    // The desktop's standard orange for problems (not `amber`), as a hue for marks and fills.
    static QColor orange() { return QColor(255, 149, 0); }
    // The same hue darkened for text: messages and problems at 4.5:1 on paper and on the card tint.
    static QColor orangeText() { return QColor(160, 93, 0); }
    // The primary label colour at 2.5 %: the faint tint of cards.
    static QColor cardTint();
    static QColor laneFill();
    static QColor heard();
    // An opaque grey of one sRGB level (0.65 → 166, 166, 166).
    Q_INVOKABLE static QColor grey(double level);
    // The text colour of a presenter's Tone.
    Q_INVOKABLE static QColor tone(int tone);

    // The system's fixed-pitch font at `size` points with `weight` (Font.Normal, .Medium, .DemiBold,
    // .Bold) and `tracking` points between letters.
    Q_INVOKABLE static QFont mono(double size, int weight = QFont::Normal, double tracking = 0);
    // Distance between two baselines of mono(size) with `extra` points of line spacing.
    Q_INVOKABLE static double lineHeight(double size, double extra);
    static QString monoFamily();

    // The sides of the join panel and of the sidebar.
    static constexpr int panelPadding = 24;
    // The sides of a screen's header and body.
    static constexpr int screenPadding = 32;
    // Inside a camera card or a camera row.
    static constexpr int cardPadding = 16;
    // Inside a dialog.
    static constexpr int dialogPadding = 24;
    // Inside a box of the welcome screen.
    static constexpr int boxPadding = 20;
    // Around the welcome screen's content, and a dialog's distance from the window's sides.
    static constexpr int pageMargin = 40;
    // Above a screen's header, and above and below the sidebar's content.
    static constexpr int screenTop = 28;
    // Below a screen's header; between the sidebar's brand and its steps.
    static constexpr int headerBottom = 20;
    // Above and below the rule between the join panel's sections.
    static constexpr int ruleGap = 18;
    // Between the sections of a panel, and between columns side by side.
    static constexpr int sectionGap = 16;
    // Between the blocks of a dialog or a box, and inside a chart.
    static constexpr int blockGap = 14;
    // Between the items of a list or a card, and inside a field.
    static constexpr int itemGap = 12;
    // Between buttons side by side, and between a name and its button.
    static constexpr int buttonGap = 10;
    // Between neighbours on one line, and between short lines.
    static constexpr int inlineGap = 8;
    // Between a camera's name line and its recording strip.
    static constexpr int stripGap = 9;
    // Between a coloured mark and its label.
    static constexpr int markGap = 7;
    // Between the lines of a header, and below the button a menu opens from.
    static constexpr int lineGap = 6;
    // Between a title and its paragraph.
    static constexpr int paragraphGap = 5;
    // Between a large figure and its caption.
    static constexpr int captionGap = 4;
    // How far a focus frame stands outside its control.
    static constexpr int focusOutset = 4;
    // How far a focus frame stands inside a list or a row it marks.
    static constexpr int focusInset = 2;
    // How far a text button's target reaches beyond its letters.
    static constexpr int hitOutset = 6;
    // Above and below the text of a dropdown's row.
    static constexpr int dropdownRowPadding = 11;
    // Inside the sides of a menu's item.
    static constexpr int menuInset = 14;
    // Inside a dropdown's header, and inside the sides of its rows.
    static constexpr int dropdownInset = 13;
    // The square beside a live session's title.
    static constexpr int markSize = 7;
    // The dot of a camera's state.
    static constexpr int statusDotSize = 9;
    // The dark sidebar, the live view's join panel, a dialog at its widest.
    static constexpr int sidebarWidth = 270;
    static constexpr int joinPanelWidth = 300;
    static constexpr int dialogWidth = 440;
    // The window as it first opens, and the smallest it lets itself be made.
    static constexpr int windowWidth = 1180;
    static constexpr int windowHeight = 760;
    static constexpr int smallestWindowWidth = 980;
    static constexpr int smallestWindowHeight = 640;

    // The smallest print: the chart's end times, the sidebar's version line.
    static constexpr int fineSize = 8;
    // Notes beside a name: subtitles, paths, addresses, a clip's note.
    static constexpr int noteSize = 9;
    // Labels, headings in capitals and short lines.
    static constexpr int labelSize = 10;
    // Running text: paragraphs, messages, menus, a camera's status.
    static constexpr int bodySize = 11;
    // The glyphs of the window buttons.
    static constexpr int glyphSize = 12;
    // The welcome screen's field and buttons, a dropdown's rows, an empty list's heading.
    static constexpr int largeSize = 13;
    // A dialog's title and a dropdown's choice.
    static constexpr int titleSize = 14;
    static constexpr int cardTitleSize = 15;
    static constexpr int cameraNameSize = 17;
    // The titles of the welcome screen's boxes.
    static constexpr int boxTitleSize = 20;
    static constexpr int brandSize = 23;
    static constexpr int screenTitleSize = 30;
    // The master clock of the join panel.
    static constexpr int clockSize = 32;
    static constexpr int welcomeTitleSize = 38;
    // The live view's running clock.
    static constexpr int liveClockSize = 40;

    // Between the letters of headings in capitals.
    static constexpr double capsTracking = 0.5;
    // Of a section's label.
    static constexpr double sectionTracking = 0.8;
    // Of the line above a welcome box's title.
    static constexpr double boxKickerTracking = 1;
    // Of the sidebar's small capitals.
    static constexpr double sidebarTracking = 1.2;
    // Of the line above a screen's title.
    static constexpr double kickerTracking = 2;
    // Tighter letters for the screens' titles and, tighter still, for the largest figures.
    static constexpr double titleTracking = -1;
    static constexpr double displayTracking = -1.5;
    // Line spacing added to notes and messages, to paragraphs, and (taken away) to titles of two lines.
    static constexpr int noteLeading = 4;
    static constexpr int paragraphLeading = 5;
    static constexpr int titleLeading = -2;

    // Rules and borders.
    static constexpr int hairline = 1;
    // The focus frame, and a card's sides while a folder is dragged over it.
    static constexpr int focusWidth = 2;
    // The frame round the window while files are dragged over it.
    static constexpr int dropFrameWidth = 3;
    // The columns of a clip's row: file name, start timecode, length; its note takes the rest.
    static constexpr int clipNameWidth = 190;
    static constexpr int clipStartWidth = 96;
    static constexpr int clipLengthWidth = 60;
    // A live camera's recording strip and the sync map chart's lanes, with the lane names' column.
    static constexpr int stripHeight = 16;
    static constexpr int laneHeight = 18;
    static constexpr int laneLabelWidth = 70;
    // A scroll bar, and its thumb centred in it.
    static constexpr int scrollBarWidth = 10;
    static constexpr int scrollThumbWidth = 6;
    // The boxes of the window buttons.
    static constexpr int windowButtonSize = 18;
    // Each of the welcome screen's two boxes at its widest.
    static constexpr int welcomeBoxWidth = 400;
    // A button while pressed, and while it cannot be used.
    static constexpr double pressedOpacity = 0.6;
    static constexpr double disabledOpacity = 0.35;
};

}  // namespace tallyhive
