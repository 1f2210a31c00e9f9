// The feed info strip draws its model; it depends on the app and the feed, never the release.
#include "Castwarden/preview/FeedInfoStrip.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

// Spacings and paddings are whole pixels, text and symbol sizes points, opacities 0 to 1;
// stripFillOpacity is shared with metricLabel so the metric tint is worked out against the strip's
// real fill.
constexpr int stripSpacing = 6;
constexpr int stripHorizontalPadding = 12;
constexpr int stripVerticalPadding = 9;
constexpr double stripCornerRadius = 8;
constexpr double stripFillOpacity = 0.8;
constexpr double stripBorderOpacity = 0.08;
constexpr int firstLineSpacing = 8;
constexpr int linkSymbolSize = 11;
constexpr double feedURLTextSize = 11;
constexpr double metricTextSize = 10.5;
constexpr int copySymbolSize = 11;
constexpr int notesLineSpacing = 6;
// 10.5 points, on whole pixels.
constexpr int noteSymbolSize = 11;
constexpr double noteTextSize = 11.5;

// Makes one of the two monospaced metric labels; unlike the other labels its colour is a fixed
// one, recomputed on every appearance change.
UI::PlainLabel* metricLabel(QWidget* parent) {
    auto* label = new UI::PlainLabel({}, parent);
    label->setFont(
        UI::Fonts::system(metricTextSize, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced));
    // Dimmer than the URL, yet legible on the strip as it shows over the pane.
    UI::followAppearance(label, [label](UI::Appearance appearance) {
        // Flattens the translucent strip fill over the under-page background to get the colour the
        // text actually sits on, then gives that and the tertiary text colour to legibleOver.
        const QColor ground = UI::flattened(
            UI::withOpacity(UI::Theme::color(UI::ColorRole::controlBackground, appearance), stripFillOpacity),
            UI::Theme::color(UI::ColorRole::underPageBackground, appearance));
        label->setTint(UI::Tint::fixedColor(
            UI::Theme::legibleOver(UI::Theme::color(UI::ColorRole::tertiaryText, appearance), ground)));
    });
    return label;
}

} // namespace

// Lays out a column of two lines: the link symbol, URL, metrics and copy button, and below them
// the notes line, which setModel shows only when the model has notes.
FeedInfoStrip::FeedInfoStrip(QWidget* parent) : UI::RoundedBox(parent) {
    setObjectName(QStringLiteral("feedInfoStrip"));
    setFill(UI::Tint::of(UI::ColorRole::controlBackground, stripFillOpacity));
    setBorder(UI::Tint::of(UI::ColorRole::primaryText, stripBorderOpacity));
    setCornerRadius(stripCornerRadius);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(stripHorizontalPadding, stripVerticalPadding, stripHorizontalPadding,
                               stripVerticalPadding);
    column->setSpacing(stripSpacing);

    auto* first = new QHBoxLayout;
    first->setSpacing(firstLineSpacing);
    first->addWidget(
        new UI::SymbolView("link"_sym, linkSymbolSize, UI::Tint::of(UI::ColorRole::secondaryText), this));
    m_feedURL = new UI::PlainLabel({}, this);
    m_feedURL->setObjectName(QStringLiteral("feedURLLabel"));
    m_feedURL->setFont(
        UI::Fonts::system(feedURLTextSize, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced));
    m_feedURL->setTint(UI::Tint::of(UI::ColorRole::secondaryText));
    // Eliding in the middle keeps both the start and the end of a long URL in view; the tooltip
    // set in setModel holds the full text.
    m_feedURL->setElideMode(Qt::ElideMiddle);
    m_feedURL->setSelectable(true);
    // The URL takes the free width, so it ends where the flexible space would begin.
    first->addWidget(m_feedURL, 1);
    // The two metric labels sit after the URL, which takes the rest of the width, so they stay at
    // the trailing edge.
    m_responseTime = metricLabel(this);
    m_responseTime->setObjectName(QStringLiteral("responseTimeLabel"));
    m_feedSize = metricLabel(this);
    m_feedSize->setObjectName(QStringLiteral("feedSizeLabel"));
    first->addWidget(m_responseTime);
    first->addWidget(m_feedSize);
    // Borderless icon-only button; the icon is set again with a tint and a fixed size, and the
    // tooltip and accessible name stand in for the missing text.
    QPushButton* copy = UI::makeButton({}, UI::ButtonStyle::borderless, "doc.on.doc"_sym, this, true);
    copy->setObjectName(QStringLiteral("copyFeedURLButton"));
    UI::setSymbolIcon(copy, "doc.on.doc"_sym, UI::Tint::of(UI::ColorRole::secondaryText), copySymbolSize);
    copy->setIconSize(QSize(copySymbolSize, copySymbolSize));
    copy->setToolTip(QStringLiteral("Copy Feed URL"));
    copy->setAccessibleName(QStringLiteral("Copy Feed URL"));
    first->addWidget(copy);
    column->addLayout(first);

    // The symbol and the notes are wrapped in one widget so a single setVisible hides both.
    m_notesLine = new QWidget(this);
    auto* notes = new QHBoxLayout(m_notesLine);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(notesLineSpacing);
    notes->addWidget(new UI::SymbolView("lightbulb.fill"_sym, noteSymbolSize,
                                        UI::Tint::of(UI::ColorRole::orange), m_notesLine),
                     0, Qt::AlignTop);
    m_notes = new UI::PlainLabel({}, m_notesLine);
    m_notes->setObjectName(QStringLiteral("appNotesLabel"));
    m_notes->setFont(UI::Fonts::system(noteTextSize));
    m_notes->setTint(UI::Tint::of(UI::ColorRole::secondaryText));
    m_notes->setWordWrap(true);
    notes->addWidget(m_notes, 1);
    column->addWidget(m_notesLine);

    // The signal carries the model's feedURL, not the shown text, so what is copied stays feedURL
    // even where shownFeedURL differs from it.
    connect(copy, &QPushButton::clicked, this, [this] { emit copyFeedURLRequested(m_model.feedURL); });
    // Applies the default model so labels and visibility start out matching it; m_model is
    // assigned to itself here, which changes nothing.
    setModel(m_model);
}

// Stores the model first, so the copy button then sends the new URL; every label is rewritten on
// each call, with no check for change.
void FeedInfoStrip::setModel(const FeedInfoStripModel& model) {
    m_model = model;
    m_feedURL->setText(model.shownFeedURL);
    m_feedURL->setToolTip(model.shownFeedURL);
    m_responseTime->setText(model.responseTime.value_or(QString()));
    // A missing response time hides its label so the row closes up; the feed size is shown always,
    // even when empty.
    m_responseTime->setVisible(model.responseTime.has_value());
    m_feedSize->setText(model.feedSize);
    m_notes->setText(model.notes.value_or(QString()));
    // With no notes the whole second line goes, bulb included, and the column's spacing to it goes
    // with it.
    m_notesLine->setVisible(model.notes.has_value());
}

} // namespace Castwarden
