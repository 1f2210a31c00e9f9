// The state views' shared column: items centred horizontally, the group centred vertically.
#include "Castwarden/preview/PreviewStateView.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/Spinner.h"
#include "Castwarden/ui/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Castwarden {

PreviewStateView::PreviewStateView(int spacing, int padding, QWidget* parent)
    : QWidget(parent), m_column(new QVBoxLayout) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->addStretch(1);
    outer->addLayout(m_column);
    outer->addStretch(1);
    m_column->setSpacing(spacing);
}

UI::SymbolView* PreviewStateView::addSymbol(UI::Symbol symbol, int size, UI::Tint tint) {
    auto* view = new UI::SymbolView(symbol, size, tint, this);
    m_column->addWidget(view, 0, Qt::AlignHCenter);
    return view;
}

UI::Spinner* PreviewStateView::addSpinner(int size) {
    auto* spinner = new UI::Spinner(size, this);
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);
    return spinner;
}

UI::PlainLabel* PreviewStateView::addLabel(const QFont& font, UI::Tint tint, int maximumWidth) {
    auto* label = new UI::PlainLabel({}, this);
    label->setFont(font);
    label->setTint(tint);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A wrapping label gets the column's whole width so that its height follows its lines; a
    // width limit keeps it centred between two stretches.
    if (maximumWidth <= 0) {
        m_column->addWidget(label);
        return label;
    }
    label->setMaximumWidth(maximumWidth);
    auto* row = new QHBoxLayout;
    // The label takes nearly all the width up to its limit, the stretches the rest.
    row->addStretch(1);
    row->addWidget(label, 100);
    row->addStretch(1);
    m_column->addLayout(row);
    return label;
}

QHBoxLayout* PreviewStateView::addButtonRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    m_column->addLayout(row);
    row->setAlignment(Qt::AlignHCenter);
    return row;
}

} // namespace Castwarden
