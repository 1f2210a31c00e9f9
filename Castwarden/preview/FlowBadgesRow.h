// The update window's line of badges: signing state, minimum macOS, size, deltas, channel, critical.
#pragma once

#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedModel.h"

#include <QString>
#include <QWidget>

#include <string_view>
#include <vector>

namespace Castwarden {

namespace UI {
class Capsule;
}

struct Badge {
    QString text;
    UI::Symbol icon;
    UI::ColorRole color;
    bool operator==(const Badge&) const = default;
};

// One line that never wraps or scrolls: when the pills do not fit, the longest texts are shortened
// first and alike, so the row never asks its card for more width.
class FlowBadgesRow : public QWidget {
    Q_OBJECT

public:
    explicit FlowBadgesRow(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The pills' widths in `width`: each at its size hint, or at one cap that the longest are cut
    // down to, never below its minimum; when even the minimums do not fit, the last pills get 0.
    static std::vector<int> pillWidths(const std::vector<int>& hints, const std::vector<int>& minimums,
                                       int width);

    // Redraws only when the badges differ from those shown.
    void setRelease(const CastwardenKit::SparkleRelease& release);
    const std::vector<Badge>& shownBadges() const { return m_badges; }

    // One to six badges, in their fixed order.
    static std::vector<Badge> badges(const CastwardenKit::SparkleRelease& release);
    // Strict standard Base64 of exactly 64 bytes: the form of an Ed25519 signature, nothing more.
    static bool isWellFormedEdDSASignature(std::string_view signature);
    static UI::Capsule* pill(const QString& text, UI::Symbol icon, UI::ColorRole color,
                             QWidget* parent = nullptr);
    // Gives a pill the text, symbol and colours of a badge.
    static void dress(UI::Capsule& capsule, const QString& text, UI::Symbol icon, UI::ColorRole color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePills();

    std::vector<UI::Capsule*> m_pills;
    std::vector<Badge> m_badges;
};

} // namespace Castwarden
