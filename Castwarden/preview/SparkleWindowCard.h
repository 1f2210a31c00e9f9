// The simulated "Software Update" window: title bar, header, badges, release notes and actions.
#pragma once

#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"

#include <QImage>

#include <optional>

namespace Castwarden {

class AppHeaderIcon;
class FlowBadgesRow;
class ReleaseActionRow;
class ReleaseNotesArea;
class WrappingLabel;

class SparkleWindowCard : public UI::RoundedBox {
    Q_OBJECT

public:
    explicit SparkleWindowCard(QWidget* parent = nullptr);
    // `icon` is the installed app's icon; without one the card shows the tile of the model.
    void setModel(const WindowCardModel& model, const std::optional<QImage>& icon);
    // Only the notes view's height follows the visible height.
    void setNotesHeight(int height);

    ReleaseActionRow* actionRow() const { return m_actionRow; }
    ReleaseNotesArea* notesView() const { return m_notesView; }
    FlowBadgesRow* badgesRow() const { return m_badges; }

private:
    UI::Capsule* m_counter;
    AppHeaderIcon* m_icon;
    WrappingLabel* m_headline;
    WrappingLabel* m_subtitle;
    FlowBadgesRow* m_badges;
    UI::PlainLabel* m_itemTitle;
    UI::Capsule* m_externalCapsule;
    QWidget* m_notesBox;
    ReleaseNotesArea* m_notesView;
    ReleaseActionRow* m_actionRow;
};

} // namespace Castwarden
