// The alert rows, rebuilt from the window state's list whenever it changes.
#include "Castwarden/status/AlertBar.h"

#include "Castwarden/state/WindowState.h"
#include "Castwarden/ui/Accessibility.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

// Each row's content sits this far in from all four edges of its box, and the symbol, text and
// Dismiss button are this far apart.
constexpr int rowPadding = 10;
constexpr int rowSpacing = 8;
constexpr int symbolSize = 16;
constexpr double textPoints = 12;

// A row as the tree reads it: an alert named by its text, which readers present as it comes on screen.
class AlertRow final : public UI::RoundedBox, public UI::AccessibleWidget {
    Q_OBJECT

public:
    // The alert's text is also the accessible name, which the AlertMessage interface made below
    // reports for the row.
    AlertRow(const QString& text, QWidget* parent) : UI::RoundedBox(parent) { setAccessibleName(text); }
    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override {
        return new QAccessibleWidget(self, QAccessible::AlertMessage);
    }
};

} // namespace

AlertBar::AlertBar(WindowState& window, QWidget* parent) : QWidget(parent), m_window(window) {
    setObjectName(QStringLiteral("alertBar"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    // With no margin or spacing, the rows stack edge to edge across the bar's full width.
    m_rows->setSpacing(0);
    // Connected before the first rebuild, so no change to the list is missed; the call that
    // follows fills the bar with the alerts already there.
    connect(&m_window, &WindowState::alertsChanged, this, &AlertBar::rebuild);
    rebuild();
}

void AlertBar::rebuild() {
    // takeAt(0) returns null once the layout is empty. Deleting each row widget also deletes the
    // symbol, label and button it parents, and with the button goes its clicked connection.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One row per alert, in the order the window state lists them.
    for (const Alert& alert : m_window.alerts()) {
        auto* row = new AlertRow(alert.text, this);
        row->setObjectName(QStringLiteral("alertRow"));
        row->setCornerRadius(0);
        row->setFill(UI::Tint::of(UI::ColorRole::orange, 0.16));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
        line->setSpacing(rowSpacing);
        // The symbol and button have no stretch and stay at the top. The text has stretch 1, so it
        // takes the remaining width and wraps within it rather than widening the bar.
        line->addWidget(new UI::SymbolView("exclamationmark.triangle.fill"_sym, symbolSize,
                                           UI::Tint::of(UI::ColorRole::orange), row),
                        0, Qt::AlignTop);
        auto* text = new UI::PlainLabel(alert.text, row);
        text->setObjectName(QStringLiteral("alertText"));
        text->setFont(UI::Fonts::system(textPoints));
        text->setTint(UI::Tint::of(UI::ColorRole::primaryText));
        text->setWordWrap(true);
        text->setSelectable(true);
        line->addWidget(text, 1);
        QPushButton* dismiss =
            UI::makeButton(QStringLiteral("Dismiss"), UI::ButtonStyle::bordered, {}, row, true);
        dismiss->setObjectName(QStringLiteral("dismissAlertButton"));
        // Only the kind is captured, not the alert, because the list may be replaced before the
        // button is clicked. Dismissal goes through the window state, whose change signal then
        // rebuilds the bar.
        const Alert::Kind kind = alert.kind;
        connect(dismiss, &QPushButton::clicked, this, [this, kind] { m_window.dismissAlert(kind); });
        line->addWidget(dismiss, 0, Qt::AlignTop);
        m_rows->addWidget(row);
    }
    // An empty list leaves the layout empty and hides the bar.
    setVisible(!m_window.alerts().empty());
}

} // namespace Castwarden

#include "AlertBar.moc"
