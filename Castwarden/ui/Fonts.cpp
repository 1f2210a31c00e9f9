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
#include <iterator>
#include <map>
#include <mutex>
#include <set>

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

// The weight a family draws `weight` in: the requested one when it has a face of it, else the nearest
// one it has, which Qt takes in its place and draws the same. Asking for that weight makes one font
// of the two requests, instead of two fonts for fontconfig to match alike (a monospaced family with
// no medium face is asked for regular and medium text).
QFont::Weight drawnWeight(const QString& family, QFont::Weight weight) {
    static std::mutex mutex;
    static std::map<QString, std::set<int>> weightsByFamily;
    const std::lock_guard lock(mutex);
    auto found = weightsByFamily.find(family);
    if (found == weightsByFamily.end()) {
        std::set<int> weights;
        for (const QString& style : QFontDatabase::styles(family))
            if (!QFontDatabase::italic(family, style))
                weights.insert(QFontDatabase::weight(family, style));
        found = weightsByFamily.emplace(family, std::move(weights)).first;
    }
    const std::set<int>& weights = found->second;
    if (weights.empty() || weights.contains(weight))
        return weight;
    // Only where the nearest is plain: between two faces as near, Qt's choice is left to Qt.
    const auto above = weights.lower_bound(weight);
    if (above == weights.end())
        return QFont::Weight(*weights.rbegin());
    if (above == weights.begin())
        return QFont::Weight(*above);
    const int below = *std::prev(above);
    if (weight - below == *above - weight)
        return weight;
    return QFont::Weight(weight - below < *above - weight ? below : *above);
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
    font.setWeight(drawnWeight(families.front(), qtWeight(weight)));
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
