// The update window's bottom line: older, the release menu, newer, and the download's two buttons.
#pragma once

#include "Castwarden/preview/SparklePreviewPane.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;

namespace Castwarden {

// The borderless menu button that names the shown release.
class ReleaseMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ReleaseMenuButton(QWidget* parent = nullptr);
    void setTexts(const QString& version, const std::optional<QString>& build);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_version;
    std::optional<QString> m_build;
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

signals:
    void olderRequested();
    void newerRequested();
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
};

} // namespace Castwarden
