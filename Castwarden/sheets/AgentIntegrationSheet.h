// AI agents, the command-line tool and MCP set-up.
#pragma once

#include <QDialog>
#include <QString>

#include "Castwarden/ui/KeyboardOrder.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/SymbolView.h"
#include <optional>

class QVBoxLayout;

namespace Castwarden {

namespace UI {
class PlainLabel;
class SymbolView;
} // namespace UI

// Locates the separate command-line tool, links it into ~/.local/bin, and shows its command lines,
// the MCP client configuration and the shared store file. Asks for banners by signal.
class AgentIntegrationSheet : public Castwarden::UI::KeyboardOrdered<QDialog> {
    Q_OBJECT

public:
    // With an override, that path stands for the tool everywhere and no detection runs.
    explicit AgentIntegrationSheet(std::optional<QString> demoBinaryPathOverride, QWidget* parent = nullptr);

    // The tool's path, recomputed on every call.
    QString bundledCLIPath() const;
    // The MCP configuration for the installed link when there is one, else for the tool.
    QString mcpConfigJSON() const;
    void installCLI();
    void detectExistingInstall();

    const std::optional<QString>& installMessage() const { return m_installMessage; }
    const std::optional<QString>& cliInstalledAt() const { return m_cliInstalledAt; }

signals:
    // A copy or an install the window confirms with a temporary banner.
    void bannerRequested(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* groupBox(const QString& title, QWidget* content);
    QWidget* commandSnippet(const QString& caption, const QString& command);
    QWidget* buildToolBox();
    QWidget* buildServerBox();
    QWidget* buildStoreBox();
    void copy(const QString& text, const QString& banner);
    void refresh();

    std::optional<QString> m_demoBinaryPathOverride;
    std::optional<QString> m_installMessage;
    std::optional<QString> m_cliInstalledAt;
    bool m_hasAppeared = false;

    UI::SymbolView* m_statusSymbol = nullptr;
    UI::PlainLabel* m_statusLabel = nullptr;
    UI::PlainLabel* m_binaryLabel = nullptr;
    UI::PlainLabel* m_installMessageLabel = nullptr;
    UI::PlainLabel* m_configLabel = nullptr;
};

} // namespace Castwarden
