#include "ui/style.h"

#include "chart/palette.h"
#include "ui/presenters/tone.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace tallyhive {
namespace {

QColor toQt(const Colour& colour) { return QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue)); }

}  // namespace

Style::Style(QObject* parent) : QObject(parent) {}

QColor Style::ink() { return toQt(Palette::ink); }
QColor Style::paper() { return toQt(Palette::paper); }
QColor Style::rule() { return toQt(Palette::rule); }
QColor Style::recRed() { return toQt(Palette::recRed); }
QColor Style::amber() { return toQt(Palette::amber); }
QColor Style::signalGreen() { return toQt(Palette::signalGreen); }
// The palette's secondary grey (0.5) reads at 3.8:1 on paper, too faint for 9–11 point text.
QColor Style::secondary() { return grey(0.43); }
QColor Style::laneFill() { return toQt(Palette::laneFill); }
QColor Style::heard() { return toQt(Palette::heard); }

QColor Style::cardTint() {
    QColor tint = ink();
    tint.setAlphaF(0.025f);
    return tint;
}

QColor Style::grey(double level) {
    // Rounded the way the palette rounds, so grey(0.9) here is the chart's lane grey in the SVG.
    const int byte = static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * 255));
    return QColor(byte, byte, byte);
}

QColor Style::tone(int value) {
    switch (static_cast<Tone>(value)) {
    case Tone::ink: return ink();
    case Tone::secondary: return secondary();
    case Tone::orange: return orangeText();
    case Tone::recRed: return recRed();
    }
    return ink();
}

QString Style::monoFamily() {
    static const QString family = [] {
        // DejaVu Sans Mono is what Debian's desktops show as their monospaced font; another desktop's
        // fixed font serves where it is missing.
        const QString preferred = QStringLiteral("DejaVu Sans Mono");
        if (QFontDatabase::families().contains(preferred)) return preferred;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

QFont Style::mono(double size, int weight, double tracking) {
    QFont font(monoFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    // Layout must not depend on the screen's hinting: the offscreen tests measure the same text.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double Style::lineHeight(double size, double extra) {
    return QFontMetricsF(mono(size)).lineSpacing() + extra;
}

}  // namespace tallyhive
