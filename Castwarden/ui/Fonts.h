// The system font at the views' point sizes, weights and designs; one logical pixel per point.
#pragma once

#include <QFont>

namespace Castwarden::UI::Fonts {

enum class Weight { regular, medium, semibold, bold };
enum class Design { standard, monospaced, rounded };

// The interface font at `points` (a point is one logical pixel, as on macOS).
QFont system(double points, Weight weight = Weight::regular, Design design = Design::standard);

// The text styles the views name, at their macOS sizes.
QFont largeTitle();  // 26
QFont title();       // 22
QFont title2();      // 17
QFont title3();      // 15
QFont headline();    // 13 semibold
QFont body();        // 13
QFont callout();     // 12
QFont subheadline(); // 11
QFont footnote();    // 10
QFont caption();     // 10
QFont caption2();    // 10

// The family used for the interface and the one for monospaced text.
QString interfaceFamily();
QString monospacedFamily();
// The family every font falls back to for emoji and pictographs (a banner's check and cross marks),
// which the interface's families lack; empty when none is installed.
QString emojiFamily();

// Has fontconfig read its configuration and its list of the installed fonts on a thread of its own,
// before the application object exists, so that it is read while Qt starts rather than at the first
// text; `awaitConfiguration` waits for that reading, before the first font is used.
void readConfigurationAhead();
void awaitConfiguration();

} // namespace Castwarden::UI::Fonts
