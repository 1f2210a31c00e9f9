// Badges as a pure function of the release; the row only lays out their pills.
#include "Castwarden/preview/FlowBadgesRow.h"

#include "Castwarden/TextConversion.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/support/Base64.h"

#include <QHBoxLayout>

namespace Castwarden {

using namespace ui::SymbolLiterals;
using CastwardenKit::SparkleRelease;
using ui::ColorRole;

namespace {

constexpr int rowSpacing = 6;
constexpr int pillSymbolSpacing = 3;
constexpr double pillSymbolSize = 9.5;
constexpr double pillTextSize = 10;
constexpr int pillHorizontalPadding = 6;
// 2.5 points, rounded to whole pixels of the layout.
constexpr int pillVerticalPadding = 3;
constexpr double pillFillOpacity = 0.11;
constexpr std::size_t ed25519SignatureBytes = 64;

bool isPresentAndNotEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

bool FlowBadgesRow::isWellFormedEdDSASignature(std::string_view signature) {
    const auto decoded = CastwardenKit::Base64::decodeStrict(signature);
    return decoded && decoded->size() == ed25519SignatureBytes;
}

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
            {QStringLiteral("macOS ") + toQString(*release.minimumSystemVersion) + QLatin1Char('+'),
             "laptopcomputer"_sym, ColorRole::secondaryText});
    if (enclosure)
        if (const auto size = enclosure->formattedFileSize())
            list.push_back({toQString(*size), "arrow.down.circle"_sym, ColorRole::secondaryText});
    if (const std::size_t deltas = release.deltas.size(); deltas > 0)
        list.push_back(
            {QString::number(deltas) + (deltas == 1 ? QStringLiteral(" delta") : QStringLiteral(" deltas")),
             "bolt.fill"_sym, ColorRole::blue});
    if (isPresentAndNotEmpty(release.channel))
        list.push_back({toQString(*release.channel), "tag.fill"_sym, ColorRole::purple});
    if (release.isCriticalUpdate)
        list.push_back({QStringLiteral("Critical"), "exclamationmark.octagon.fill"_sym, ColorRole::red});
    return list;
}

ui::Capsule* FlowBadgesRow::pill(const QString& text, ui::Symbol icon, ColorRole color, QWidget* parent) {
    auto* capsule = new ui::Capsule(text, parent);
    capsule->setObjectName(QStringLiteral("badge"));
    capsule->setSymbol(icon);
    ui::Capsule::Style style;
    style.text = ui::Tint::of(color);
    style.fill = ui::Tint::of(color, pillFillOpacity);
    style.font = ui::Fonts::system(pillTextSize, ui::Fonts::Weight::medium);
    style.horizontalPadding = pillHorizontalPadding;
    style.verticalPadding = pillVerticalPadding;
    style.symbolSpacing = pillSymbolSpacing;
    style.symbolSize = pillSymbolSize;
    capsule->setStyle(style);
    return capsule;
}

FlowBadgesRow::FlowBadgesRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("FlowBadgesRow"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(rowSpacing);
    m_layout->addStretch(1);
}

void FlowBadgesRow::setRelease(const SparkleRelease& release) {
    std::vector<Badge> next = badges(release);
    if (next == m_badges)
        return;
    m_badges = std::move(next);
    while (m_layout->count() > 1) {
        QLayoutItem* item = m_layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int position = 0;
    for (const Badge& badge : m_badges)
        m_layout->insertWidget(position++, pill(badge.text, badge.icon, badge.color, this));
}

} // namespace Castwarden
