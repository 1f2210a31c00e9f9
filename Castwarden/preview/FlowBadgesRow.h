// The update window's line of badges: signing state, minimum macOS, size, deltas, channel, critical.
#pragma once

#include "Castwarden/ui/Symbols.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/FeedModel.h"

#include <QString>
#include <QWidget>

#include <string_view>
#include <vector>

class QHBoxLayout;

namespace Castwarden {

namespace ui {
class Capsule;
}

struct Badge {
    QString text;
    ui::Symbol icon;
    ui::ColorRole color;
    bool operator==(const Badge&) const = default;
};

class FlowBadgesRow : public QWidget {
    Q_OBJECT

public:
    explicit FlowBadgesRow(QWidget* parent = nullptr);

    // Redraws only when the badges differ from those shown.
    void setRelease(const CastwardenKit::SparkleRelease& release);
    const std::vector<Badge>& shownBadges() const { return m_badges; }

    // One to six badges, in their fixed order.
    static std::vector<Badge> badges(const CastwardenKit::SparkleRelease& release);
    // Strict standard Base64 of exactly 64 bytes: the form of an Ed25519 signature, nothing more.
    static bool isWellFormedEdDSASignature(std::string_view signature);
    static ui::Capsule* pill(const QString& text, ui::Symbol icon, ui::ColorRole color,
                             QWidget* parent = nullptr);

private:
    QHBoxLayout* m_layout;
    std::vector<Badge> m_badges;
};

} // namespace Castwarden
