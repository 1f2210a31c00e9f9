// A centred column for the pane's prompt, progress, error and empty-feed views.
#pragma once

#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/Spinner.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace Castwarden {

class PreviewStateView : public QWidget {
    Q_OBJECT

public:
    PreviewStateView(int spacing, int padding, QWidget* parent = nullptr);

    UI::SymbolView* addSymbol(UI::Symbol symbol, int size, UI::Tint tint);
    UI::Spinner* addSpinner(int size);
    // A centred, wrapping plain-text line; `maximumWidth` 0 leaves the width free.
    UI::PlainLabel* addLabel(const QFont& font, UI::Tint tint, int maximumWidth = 0);
    // A row of buttons under the lines.
    QHBoxLayout* addButtonRow(int spacing);

private:
    QVBoxLayout* m_column;
};

} // namespace Castwarden
