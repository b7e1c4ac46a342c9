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
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    // Paddings shared by the screens, in points.
    Q_PROPERTY(int panelPadding MEMBER panelPadding CONSTANT)
    Q_PROPERTY(int screenPadding MEMBER screenPadding CONSTANT)
    Q_PROPERTY(int cardPadding MEMBER cardPadding CONSTANT)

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
};

}  // namespace tallyhive
