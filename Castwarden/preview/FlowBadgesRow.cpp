// Badges as a pure function of the release; the row only lays out their pills.
#include "Castwarden/preview/FlowBadgesRow.h"

#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/FeedModel.h"

#include <QResizeEvent>

#include <algorithm>
#include <numeric>

namespace Castwarden {

using namespace UI::SymbolLiterals;
using CastwardenKit::SparkleRelease;
using UI::ColorRole;

namespace {

// Sizes are in pixels or points; pillFillOpacity is the share of the badge colour used for the
// pill's fill.
constexpr int rowSpacing = 6;
constexpr int pillSymbolSpacing = 3;
constexpr double pillSymbolSize = 9.5;
constexpr double pillTextSize = 10;
constexpr int pillHorizontalPadding = 6;
// 2.5 points, rounded to whole pixels of the layout.
constexpr int pillVerticalPadding = 3;
constexpr double pillFillOpacity = 0.11;

// An empty string counts as missing, so no badge is made with empty text.
bool isPresentAndNotEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

bool FlowBadgesRow::isWellFormedEdDSASignature(std::string_view signature) {
    return CastwardenKit::isWellFormedEdSignature(signature);
}

// One signing badge always comes first: EdDSA Signed or EdDSA Invalid when the enclosure has a
// non-empty EdDSA signature, otherwise Legacy DSA when a DSA signature is present, otherwise
// Unsigned (also with no enclosure). Then come, in this fixed order and only when present: minimum
// system, download size, deltas, channel, critical.
std::vector<Badge> FlowBadgesRow::badges(const SparkleRelease& release) {
    std::vector<Badge> list;
    const auto& enclosure = release.enclosure;
    if (enclosure && isPresentAndNotEmpty(enclosure->edSignature)) {
        if (isWellFormedEdDSASignature(*enclosure->edSignature))
            list.push_back({QStringLiteral("EdDSA Signed"), "lock.shield.fill"_sym, ColorRole::green});
        else
            list.push_back(
                {QStringLiteral("EdDSA Invalid"), "exclamationmark.shield.fill"_sym, ColorRole::red});
    } else if (enclosure && enclosure->dsaSignature) {
        list.push_back(
            {QStringLiteral("Legacy DSA"), "lock.trianglebadge.exclamationmark"_sym, ColorRole::orange});
    } else {
        list.push_back({QStringLiteral("Unsigned"), "lock.open.fill"_sym, ColorRole::red});
    }
    if (isPresentAndNotEmpty(release.minimumSystemVersion))
        list.push_back(
            {QStringLiteral("macOS ") + shownIdentifier(*release.minimumSystemVersion) + QLatin1Char('+'),
             "laptopcomputer"_sym, ColorRole::secondaryText});
    if (enclosure)
        if (const auto size = enclosure->formattedFileSize())
            list.push_back({toQString(*size), "arrow.down.circle"_sym, ColorRole::secondaryText});
    // The count picks the noun: 1 gives "1 delta", 3 gives "3 deltas".
    if (const std::size_t deltas = release.deltas.size(); deltas > 0)
        list.push_back(
            {QString::number(deltas) + (deltas == 1 ? QStringLiteral(" delta") : QStringLiteral(" deltas")),
             "bolt.fill"_sym, ColorRole::blue});
    if (isPresentAndNotEmpty(release.channel))
        list.push_back({shownIdentifier(*release.channel), "tag.fill"_sym, ColorRole::purple});
    if (release.isCriticalUpdate)
        list.push_back({QStringLiteral("Critical"), "exclamationmark.octagon.fill"_sym, ColorRole::red});
    return list;
}

// The capsule is owned by `parent`; its look comes entirely from dress.
UI::Capsule* FlowBadgesRow::pill(const QString& text, UI::Symbol icon, ColorRole color, QWidget* parent) {
    auto* capsule = new UI::Capsule(text, parent);
    capsule->setObjectName(QStringLiteral("badge"));
    dress(*capsule, text, icon, color);
    return capsule;
}

// Sets text, symbol and a full style every time, so a pill reused for another badge keeps nothing
// of its previous one.
void FlowBadgesRow::dress(UI::Capsule& capsule, const QString& text, UI::Symbol icon, ColorRole color) {
    capsule.setText(text);
    capsule.setSymbol(icon);
    UI::Capsule::Style style;
    style.text = UI::Tint::of(color);
    style.fill = UI::Tint::of(color, pillFillOpacity);
    style.font = UI::Fonts::system(pillTextSize, UI::Fonts::Weight::medium);
    style.horizontalPadding = pillHorizontalPadding;
    style.verticalPadding = pillVerticalPadding;
    style.symbolSpacing = pillSymbolSpacing;
    style.symbolSize = pillSymbolSize;
    style.backdrop = UI::Tint::of(UI::ColorRole::windowBackground);
    capsule.setStyle(style);
}

FlowBadgesRow::FlowBadgesRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FlowBadgesRow"));
    // Takes the width it is given and lays the pills out at its leading edge.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Shrinks pills to fit `width` in three stages: all at their hints when they fit, else one shared
// cap on the widest, else minimums with trailing pills dropped (width 0). `minimums` must be as
// long as `hints`. Example: hints 80, 60, 40, minimums 30 each, width 171: the cap is 59, the one
// spare pixel goes to the first, giving 60, 59, 40.
std::vector<int> FlowBadgesRow::pillWidths(const std::vector<int>& hints, const std::vector<int>& minimums,
                                           int width) {
    std::vector<int> widths = hints;
    const int count = int(hints.size());
    if (count == 0)
        return widths;
    const int gaps = (count - 1) * rowSpacing;
    // Row width when each pill is cut to at most `cap` but never below its own minimum, gaps
    // included; it never falls as cap rises, which the search below relies on.
    const auto capped = [&](int cap) {
        int total = gaps;
        for (std::size_t index = 0; index < hints.size(); ++index)
            total += std::max(minimums[index], std::min(hints[index], cap));
        return total;
    };
    // At the largest hint the cap cuts nothing, so this is the natural width.
    if (capped(*std::max_element(hints.begin(), hints.end())) <= width)
        return widths;
    const int floor = *std::min_element(minimums.begin(), minimums.end());
    if (capped(floor) <= width) {
        // The widest cap that fits: the longest pills give way first and alike, so each keeps as
        // much of its text as the others; the pixels left over go to the first of them.
        int low = floor, high = *std::max_element(hints.begin(), hints.end());
        // Binary search for the largest cap that fits; middle rounds up so setting low to it
        // always moves the range and the loop ends.
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (capped(middle) <= width)
                low = middle;
            else
                high = middle - 1;
        }
        // Pixels the rounded cap leaves unused, always fewer than the pills cut to it.
        int spare = width - capped(low);
        for (std::size_t index = 0; index < hints.size(); ++index) {
            widths[index] = std::max(minimums[index], std::min(hints[index], low));
            // Only pills actually held at the cap get a pixel, one each, from the first onward; in
            // the example above the 80 pill becomes 60.
            if (spare > 0 && widths[index] < hints[index] && widths[index] == low) {
                ++widths[index];
                --spare;
            }
        }
        return widths;
    }
    // Narrower than every pill at its minimum: the last pills go, rather than the row growing.
    widths = minimums;
    int excess = std::accumulate(widths.begin(), widths.end(), 0) + gaps - width;
    for (int index = count - 1; index >= 0 && excess > 0; --index) {
        // A dropped pill frees its own width and the gap before it; the first pill has no gap
        // before it.
        excess -= widths[std::size_t(index)] + (index > 0 ? rowSpacing : 0);
        widths[std::size_t(index)] = 0;
    }
    return widths;
}

// Natural size: every pill at its hint with gaps between, as tall as the tallest pill.
QSize FlowBadgesRow::sizeHint() const {
    int width = 0, height = 0;
    for (const UI::Capsule* pill : m_pills) {
        width += pill->sizeHint().width();
        height = std::max(height, pill->sizeHint().height());
    }
    if (!m_pills.empty())
        width += int(m_pills.size() - 1) * rowSpacing;
    return {width, height};
}

QSize FlowBadgesRow::minimumSizeHint() const {
    // Any width: the pills shorten and, at the very last, leave the row.
    return {0, sizeHint().height()};
}

// Pill widths depend on the row width, so each resize lays them out again.
void FlowBadgesRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePills();
}

// Reads hints and minimums from the pills each time, so a restyled pill is measured as it is now.
void FlowBadgesRow::placePills() {
    std::vector<int> hints, minimums;
    for (const UI::Capsule* pill : m_pills) {
        hints.push_back(pill->sizeHint().width());
        minimums.push_back(pill->minimumSizeHint().width());
    }
    const std::vector<int> widths = pillWidths(hints, minimums, width());
    int x = 0;
    for (std::size_t index = 0; index < m_pills.size(); ++index) {
        UI::Capsule* pill = m_pills[index];
        const int pillHeight = pill->sizeHint().height();
        // Each pill is centred vertically; a pill given width 0 is also hidden, and the x it
        // leaves after itself is never used, as only trailing pills are dropped.
        pill->setGeometry(x, (height() - pillHeight) / 2, widths[index], pillHeight);
        pill->setVisible(widths[index] > 0);
        x += widths[index] + rowSpacing;
    }
}

// Equal badges leave the pills untouched; otherwise existing pills are reused by position and only
// the count changes.
void FlowBadgesRow::setRelease(const SparkleRelease& release) {
    std::vector<Badge> next = badges(release);
    if (next == m_badges)
        return;
    m_badges = std::move(next);
    // The pills shown take the new badges in place; a new one is made ready now, for the frame this
    // change is drawn in, rather than once the window has drawn it.
    while (m_pills.size() > m_badges.size()) {
        // Surplus pills from the end are deleted at once rather than hidden.
        delete m_pills.back();
        m_pills.pop_back();
    }
    for (std::size_t index = 0; index < m_badges.size(); ++index) {
        const Badge& badge = m_badges[index];
        if (index < m_pills.size()) {
            dress(*m_pills[index], badge.text, badge.icon, badge.color);
            continue;
        }
        UI::Capsule* made = pill(badge.text, badge.icon, badge.color, this);
        // Polishing now settles the new pill's style before placePills below reads its size hints.
        made->ensurePolished();
        m_pills.push_back(made);
    }
    // Tells the enclosing layout the size hint may have changed with the new badges.
    updateGeometry();
    placePills();
}

} // namespace Castwarden
