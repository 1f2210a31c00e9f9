// The update window's bottom line: older, the release menu, newer, and the download's two buttons.
#pragma once

#include "Castwarden/preview/SparklePreviewPane.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;

namespace Castwarden {

// The borderless menu button that names the shown release. Short of room it shortens the version in
// its middle and keeps the build whole, so the row never asks its card for more width.
class ReleaseMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Title {
        QString version;
        std::optional<QString> build;
        bool operator==(const Title&) const = default;
    };

    explicit ReleaseMenuButton(QWidget* parent = nullptr);
    void setTexts(const QString& version, const std::optional<QString>& build);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The title as drawn in `width` between the paddings: the version elided in its middle first,
    // the build only once the version is down to its first characters.
    static Title fittedTitle(const Title& title, int width);
    Title shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Title m_title;
};

class ReleaseActionRow : public QWidget {
    Q_OBJECT

public:
    explicit ReleaseActionRow(QWidget* parent = nullptr);
    void setModel(const ReleaseActionRowModel& model);
    const ReleaseActionRowModel& model() const { return m_model; }
    // The release menu's entries, asked for when the menu opens.
    void setMenuEntriesProvider(std::function<std::vector<ReleaseMenuEntry>()> provider);
    // Fills the menu from the provider; the button does so itself when pressed.
    QMenu* populatedMenu();
    // What the button does: the menu, filled, under the button, with the shown release its active
    // entry, so that the arrows go on from there.
    void openMenu();
    // Older and Newer are bound to the window's commands by whoever holds them.
    QPushButton* olderButton() const { return m_older; }
    QPushButton* newerButton() const { return m_newer; }

signals:
    void releaseChosen(int index);
    void copyLinkRequested(const QString& url);
    void installRequested(const QString& url);

private:
    ReleaseActionRowModel m_model;
    std::function<std::vector<ReleaseMenuEntry>()> m_entries;
    QPushButton* m_older;
    ReleaseMenuButton* m_menuButton;
    QPushButton* m_newer;
    QPushButton* m_copyLink;
    QPushButton* m_install;
    QMenu* m_menu;
    // The entry of the shown release in the menu as last filled; -1 when none is.
    int m_shownEntry = -1;
};

} // namespace Castwarden
