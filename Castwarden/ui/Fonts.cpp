// Fonts by point size: Inter when installed (close to the macOS system font), else the default, with
// an emoji font behind it.
#include "Castwarden/ui/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <future>

namespace Castwarden::UI::Fonts {
namespace {

// Waited for at the program's end too, so the reading never outlives the library.
std::future<void>& configurationReading() {
    static std::future<void> reading;
    return reading;
}

QFont::Weight qtWeight(Weight weight) {
    switch (weight) {
    case Weight::regular:
        return QFont::Normal;
    case Weight::medium:
        return QFont::Medium;
    case Weight::semibold:
        return QFont::DemiBold;
    case Weight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

bool hasFamily(const QString& family) {
    return QFontDatabase::families().contains(family);
}

} // namespace

QString interfaceFamily() {
    static const QString family = [] {
        for (const QString& candidate : {QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")})
            if (hasFamily(candidate))
                return candidate;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString monospacedFamily() {
    static const QString family = [] {
        for (const QString& candidate :
             {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")})
            if (hasFamily(candidate))
                return candidate;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

QString emojiFamily() {
    static const QString family = [] {
        // In colour first; a monochrome one still beats the box drawn for a missing glyph.
        for (const QString& candidate : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Symbola")})
            if (hasFamily(candidate))
                return candidate;
        return QString();
    }();
    return family;
}

QFont system(double points, Weight weight, Design design) {
    QFont font;
    // Qt tries the families in turn for each character, before the system's own fallbacks.
    QStringList families{design == Design::monospaced ? monospacedFamily() : interfaceFamily()};
    if (!emojiFamily().isEmpty())
        families << emojiFamily();
    font.setFamilies(families);
    // Pixel sizes are whole numbers; a fractional point size keeps 11.5 pt apart from 11 and 12.
    // Qt's point is 1/72 inch at the screen's logical DPI, so convert to keep 1 pt = 1 px.
    double dpi = 96.0;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); gui && gui->primaryScreen())
        dpi = gui->primaryScreen()->logicalDotsPerInch();
    font.setPointSizeF(points * 72.0 / dpi);
    font.setWeight(qtWeight(weight));
    if (design == Design::monospaced)
        font.setStyleHint(QFont::Monospace);
    return font;
}

QFont largeTitle() {
    return system(26);
}
QFont title() {
    return system(22);
}
QFont title2() {
    return system(17);
}
QFont title3() {
    return system(15);
}
QFont headline() {
    return system(13, Weight::semibold);
}
QFont body() {
    return system(13);
}
QFont callout() {
    return system(12);
}
QFont subheadline() {
    return system(11);
}
QFont footnote() {
    return system(10);
}
QFont caption() {
    return system(10);
}
QFont caption2() {
    return system(10);
}

void readConfigurationAhead() {
    std::future<void>& reading = configurationReading();
    if (!reading.valid())
        reading = std::async(std::launch::async, [] { FcInit(); });
}

void awaitConfiguration() {
    if (const std::future<void>& reading = configurationReading(); reading.valid())
        reading.wait();
}

} // namespace Castwarden::UI::Fonts
