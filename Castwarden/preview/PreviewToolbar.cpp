// The preview's settings bar; it shows its model and reports the user's choices.
#include "Castwarden/preview/PreviewToolbar.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/FlowLayout.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SegmentedControl.h"

#include <QPushButton>

namespace Castwarden {

using namespace UI::SymbolLiterals;

namespace {

// Gap between controls on one line.
constexpr int toolbarSpacing = 10;
// Between two lines, when the bar is too narrow for one.
constexpr int toolbarLineSpacing = 6;
constexpr int toolbarHorizontalPadding = 14;
constexpr int toolbarVerticalPadding = 8;
// Upper bounds only: each picker may be narrower than these, never wider.
constexpr int windowSizePickerWidth = 270;
constexpr int appearancePickerWidth = 185;
constexpr int notesSourcePickerWidth = 155;
// Text size, paddings and fill opacity of the green live badge's capsule style.
constexpr double liveBadgeTextSize = 11;
constexpr int liveBadgeHorizontalPadding = 8;
constexpr int liveBadgeVerticalPadding = 3;
constexpr double liveBadgeFillOpacity = 0.12;
constexpr double openNotesPageTextSize = 11.5;

// The two fixed segments of the notes source picker, in order.
constexpr NotesSourceMode notesSourceSegments[] = {NotesSourceMode::inlineHTML,
                                                   NotesSourceMode::externalLink};

// Builds a small segmented control with one segment per case of Mode, in allCases order and titled
// by rawValue. A segment's index therefore equals the caseIndex that toolbarModel computes for
// that mode.
template <typename Mode>
UI::SegmentedControl* makePicker(const QString& name, int maximumWidth, QWidget* parent) {
    auto* picker = new UI::SegmentedControl(parent);
    std::vector<UI::SegmentedControl::Segment> segments;
    for (const Mode mode : allCases<Mode>())
        segments.push_back({rawValue(mode), {}});
    picker->setSegments(segments);
    picker->setSmall(true);
    picker->setMaximumWidth(maximumWidth);
    picker->setAccessibleName(name);
    return picker;
}

} // namespace

PreviewToolbar::PreviewToolbar(QWidget* parent) : UI::RoundedBox(parent) {
    setObjectName(QStringLiteral("previewToolbar"));
    // A square-cornered bar filled with the window background colour.
    setFill(UI::Tint::of(UI::ColorRole::windowBackground));
    setCornerRadius(0);
    // Where one line cannot hold every control at its full width, the badge and the button move to a
    // line of their own (and pickers wrap as well), so no label is ever cut.
    auto* layout = new UI::FlowLayout(this, toolbarSpacing, toolbarLineSpacing);
    layout->setContentsMargins(toolbarHorizontalPadding, toolbarVerticalPadding, toolbarHorizontalPadding,
                               toolbarVerticalPadding);

    m_windowSize = makePicker<SparkleWindowSize>(QStringLiteral("Window Size"), windowSizePickerWidth, this);
    m_windowSize->setObjectName(QStringLiteral("windowSizePicker"));
    m_appearance = makePicker<PreviewAppearance>(QStringLiteral("Appearance"), appearancePickerWidth, this);
    m_appearance->setObjectName(QStringLiteral("appearancePicker"));
    // Built by hand rather than through makePicker, with its two titles in the order of
    // notesSourceSegments. It starts with no selection and hidden until a model asks for it.
    m_notesSource = new UI::SegmentedControl(this);
    m_notesSource->setObjectName(QStringLiteral("notesSourcePicker"));
    m_notesSource->setSegments({{QStringLiteral("Inline"), {}}, {QStringLiteral("External Link"), {}}});
    m_notesSource->setSmall(true);
    m_notesSource->setMaximumWidth(notesSourcePickerWidth);
    m_notesSource->setAccessibleName(QStringLiteral("Notes Source"));
    m_notesSource->setSelectedIndex(-1);
    m_notesSource->hide();

    m_liveBadge = new UI::Capsule(QStringLiteral("Live Hot-Reload"), this);
    m_liveBadge->setObjectName(QStringLiteral("liveBadge"));
    m_liveBadge->setSymbol("bolt.circle.fill"_sym);
    UI::Capsule::Style live;
    live.text = UI::Tint::of(UI::ColorRole::green);
    live.fill = UI::Tint::of(UI::ColorRole::green, liveBadgeFillOpacity);
    live.font = UI::Fonts::system(liveBadgeTextSize, UI::Fonts::Weight::semibold);
    live.horizontalPadding = liveBadgeHorizontalPadding;
    live.verticalPadding = liveBadgeVerticalPadding;
    live.backdrop = UI::Tint::of(UI::ColorRole::windowBackground);
    m_liveBadge->setStyle(live);
    m_liveBadge->setToolTip(
        QStringLiteral("Automatically reloads whenever this local appcast.xml file is saved."));
    m_liveBadge->hide();

    m_openNotesPage = UI::makeButton(QStringLiteral("Open Notes Page"), UI::ButtonStyle::bordered,
                                     "safari"_sym, this, true);
    m_openNotesPage->setObjectName(QStringLiteral("openNotesPageButton"));
    m_openNotesPage->setFont(UI::Fonts::system(openNotesPageTextSize));
    m_openNotesPage->hide();

    // Pickers are placed from the leading edge; the badge and the button are pinned to the
    // trailing edge.
    layout->addWidget(m_windowSize);
    layout->addWidget(m_appearance);
    layout->addWidget(m_notesSource);
    layout->addWidget(m_liveBadge, UI::FlowLayout::Edge::trailing);
    layout->addWidget(m_openNotesPage, UI::FlowLayout::Edge::trailing);

    // Each picker reports the case at the activated index. For the notes picker, the index is read
    // through notesSourceSegments, whose 0 and 1 match toolbarModel's indices.
    connect(m_windowSize, &UI::SegmentedControl::activated, this,
            [this](int index) { emit windowSizeChosen(allCases<SparkleWindowSize>()[std::size_t(index)]); });
    connect(m_appearance, &UI::SegmentedControl::activated, this,
            [this](int index) { emit appearanceChosen(allCases<PreviewAppearance>()[std::size_t(index)]); });
    connect(m_notesSource, &UI::SegmentedControl::activated, this,
            [this](int index) { emit notesSourceChosen(notesSourceSegments[index]); });
    // The click uses the URL of the model last set. With none it emits nothing, and setModel then
    // hides the button anyway.
    connect(m_openNotesPage, &QPushButton::clicked, this, [this] {
        if (m_model.notesPageURL)
            emit openNotesPageRequested(*m_model.notesPageURL);
    });
    // Applies the default model so the controls start in its state: the first segments are
    // selected, and the notes picker, badge and button are hidden.
    setModel(m_model);
}

void PreviewToolbar::setModel(const PreviewToolbarModel& model) {
    // The model is kept for the button's click handler. A -1 notes index clears the picker's
    // selection, and the button's visibility follows the presence of a URL alone.
    m_model = model;
    m_windowSize->setSelectedIndex(model.windowSizeIndex);
    m_appearance->setSelectedIndex(model.appearanceIndex);
    m_notesSource->setSelectedIndex(model.notesSourceIndex);
    m_notesSource->setVisible(model.showsNotesSourcePicker);
    m_liveBadge->setVisible(model.showsLiveBadge);
    m_openNotesPage->setVisible(model.notesPageURL.has_value());
}

} // namespace Castwarden
