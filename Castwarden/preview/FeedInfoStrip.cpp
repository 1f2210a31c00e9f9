// The feed info strip draws its model; it depends on the app and the feed, never the release.
#include "Castwarden/preview/FeedInfoStrip.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Castwarden {

using namespace ui::SymbolLiterals;

namespace {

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

ui::PlainLabel* metricLabel(QWidget* parent) {
    auto* label = new ui::PlainLabel({}, parent);
    label->setFont(
        ui::Fonts::system(metricTextSize, ui::Fonts::Weight::regular, ui::Fonts::Design::monospaced));
    // Dimmer than the URL, yet legible on the strip as it shows over the pane.
    ui::followAppearance(label, [label](ui::Appearance appearance) {
        const QColor ground = ui::flattened(
            ui::withOpacity(ui::Theme::color(ui::ColorRole::controlBackground, appearance), stripFillOpacity),
            ui::Theme::color(ui::ColorRole::underPageBackground, appearance));
        label->setTint(ui::Tint::fixedColor(
            ui::Theme::legibleOver(ui::Theme::color(ui::ColorRole::tertiaryText, appearance), ground)));
    });
    return label;
}

} // namespace

FeedInfoStrip::FeedInfoStrip(QWidget* parent) : ui::RoundedBox(parent) {
    setObjectName(QStringLiteral("feedInfoStrip"));
    setFill(ui::Tint::of(ui::ColorRole::controlBackground, stripFillOpacity));
    setBorder(ui::Tint::of(ui::ColorRole::primaryText, stripBorderOpacity));
    setCornerRadius(stripCornerRadius);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(stripHorizontalPadding, stripVerticalPadding, stripHorizontalPadding,
                               stripVerticalPadding);
    column->setSpacing(stripSpacing);

    auto* first = new QHBoxLayout;
    first->setSpacing(firstLineSpacing);
    first->addWidget(
        new ui::SymbolView("link"_sym, linkSymbolSize, ui::Tint::of(ui::ColorRole::secondaryText), this));
    m_feedURL = new ui::PlainLabel({}, this);
    m_feedURL->setObjectName(QStringLiteral("feedURLLabel"));
    m_feedURL->setFont(
        ui::Fonts::system(feedURLTextSize, ui::Fonts::Weight::regular, ui::Fonts::Design::monospaced));
    m_feedURL->setTint(ui::Tint::of(ui::ColorRole::secondaryText));
    m_feedURL->setElideMode(Qt::ElideMiddle);
    m_feedURL->setSelectable(true);
    // The URL takes the free width, so it ends where the flexible space would begin.
    first->addWidget(m_feedURL, 1);
    m_responseTime = metricLabel(this);
    m_responseTime->setObjectName(QStringLiteral("responseTimeLabel"));
    m_feedSize = metricLabel(this);
    m_feedSize->setObjectName(QStringLiteral("feedSizeLabel"));
    first->addWidget(m_responseTime);
    first->addWidget(m_feedSize);
    QPushButton* copy = ui::makeButton({}, ui::ButtonStyle::borderless, "doc.on.doc"_sym, this, true);
    copy->setObjectName(QStringLiteral("copyFeedURLButton"));
    ui::setSymbolIcon(copy, "doc.on.doc"_sym, ui::Tint::of(ui::ColorRole::secondaryText), copySymbolSize);
    copy->setIconSize(QSize(copySymbolSize, copySymbolSize));
    copy->setToolTip(QStringLiteral("Copy Feed URL"));
    copy->setAccessibleName(QStringLiteral("Copy Feed URL"));
    first->addWidget(copy);
    column->addLayout(first);

    m_notesLine = new QWidget(this);
    auto* notes = new QHBoxLayout(m_notesLine);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(notesLineSpacing);
    notes->addWidget(new ui::SymbolView("lightbulb.fill"_sym, noteSymbolSize,
                                        ui::Tint::of(ui::ColorRole::orange), m_notesLine),
                     0, Qt::AlignTop);
    m_notes = new ui::PlainLabel({}, m_notesLine);
    m_notes->setObjectName(QStringLiteral("appNotesLabel"));
    m_notes->setFont(ui::Fonts::system(noteTextSize));
    m_notes->setTint(ui::Tint::of(ui::ColorRole::secondaryText));
    m_notes->setWordWrap(true);
    notes->addWidget(m_notes, 1);
    column->addWidget(m_notesLine);

    connect(copy, &QPushButton::clicked, this, [this] { emit copyFeedURLRequested(m_model.feedURL); });
    setModel(m_model);
}

void FeedInfoStrip::setModel(const FeedInfoStripModel& model) {
    m_model = model;
    m_feedURL->setText(model.feedURL);
    m_feedURL->setToolTip(model.feedURL);
    m_responseTime->setText(model.responseTime.value_or(QString()));
    m_responseTime->setVisible(model.responseTime.has_value());
    m_feedSize->setText(model.feedSize);
    m_notes->setText(model.notes.value_or(QString()));
    m_notesLine->setVisible(model.notes.has_value());
}

} // namespace Castwarden
