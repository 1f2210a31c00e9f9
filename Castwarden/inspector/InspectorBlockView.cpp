// The inspector's block renderer: section boxes, rows, pills, findings and the live card, kept in place.
#include "Castwarden/inspector/InspectorBlockView.h"

#include "Castwarden/inspector/WrappingText.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/FlowLayout.h"
#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/LayOutNow.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/Spinner.h"
#include "Castwarden/ui/SymbolView.h"
#include "Castwarden/ui/Widgets.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace Castwarden::Inspector {

using namespace UI::SymbolLiterals;
using UI::ColorRole;
using UI::Tint;
namespace Fonts = UI::Fonts;

namespace {

// Section box, label/value row, copyable box
constexpr int tabInset = 12;
// The sizes below come in three kinds: names ending in Points are font point sizes passed to
// Fonts::system, Opacity names are alphas passed to Tint::of, and the remaining ints are pixel
// spacings, insets and symbol sizes given to layouts and symbol views.
constexpr int sectionSpacing = 6;
constexpr double sectionTitlePoints = 10;
constexpr int sectionInset = 10;
constexpr double sectionCornerRadius = 8;
constexpr double sectionBorderOpacity = 0.08;
constexpr int keyValueSpacing = 8;
constexpr int keyValueMinimumGap = 6;
constexpr double keyValuePoints = 11.5;
constexpr int copyableSpacing = 3;
constexpr double copyableTitlePoints = 11;
constexpr int copySymbolSize = 11; // 10.5 pt, rounded to whole pixels for the glyph
constexpr double copyableValuePoints = 10.5;
constexpr int copyableValueInset = 6;
constexpr double copyableCornerRadius = 5;
// Deltas
constexpr int deltaDividerInset = 2;
constexpr double deltaPoints = 11;
// Signatures
constexpr int keyEntrySpacing = 4;
constexpr double keyEntryPoints = 10.5;
constexpr int verifyRowSpacing = 8;
constexpr int verifyRowTopInset = 2;
constexpr int eddsaProgressSpacing = 5;
constexpr int miniSpinnerSize = 10;
constexpr int resultSpacing = 6;
constexpr int resultInset = 6;
constexpr double resultPoints = 10.5;
constexpr int resultSymbolSize = 13;
constexpr double resultCornerRadius = 6;
constexpr double resultFillOpacity = 0.09;
// Health tab
constexpr int pillSpacing = 10;
constexpr int pillInnerSpacing = 2;
constexpr double pillCountPoints = 16;
constexpr double pillLabelPoints = 10;
constexpr int pillVerticalPadding = 6;
constexpr double pillCornerRadius = 7;
constexpr double pillFillOpacity = 0.09;
constexpr int actionSpacing = 6;
constexpr int linkProgressSpacing = 6;
constexpr int findingSpacing = 8;
constexpr int findingInset = 8;
constexpr double findingCornerRadius = 7;
constexpr double findingFillOpacity = 0.06;
constexpr int findingSymbolSize = 13;
constexpr int findingSymbolTopInset = 1;
constexpr int findingTextSpacing = 2;
constexpr double findingTitlePoints = 12;
constexpr double findingCategoryPoints = 9.5;
constexpr double findingCategoryFillOpacity = 0.06;
constexpr double findingDetailPoints = 11;
// Live verification card
constexpr int cardSpacing = 6;
constexpr int cardInset = 8;
constexpr double cardCornerRadius = 7;
constexpr double cardFillOpacity = 0.07;
constexpr int cardRowSpacing = 6;
constexpr int cardTextSpacing = 2;
constexpr int cardSymbolSize = 12;
constexpr double cardStatusPoints = 11.5;
constexpr double cardLengthPoints = 10.5;
constexpr double cardNotesPoints = 11;

// Makes an unparented label with its font and tint; whichever layout it is added to hands it to
// that layout's widget, which then owns and deletes it.
UI::PlainLabel* label(const QString& text, const QFont& font, Tint tint) {
    auto* made = new UI::PlainLabel(text);
    made->setFont(font);
    made->setTint(tint);
    return made;
}

// A text that may come from a feed: wraps anywhere, never selectable.
WrappingText* feedText(const QString& text, const QFont& font, Tint tint) {
    // Feed texts take false as the fourth argument, where the key value, copyable value and
    // finding detail pass true.
    return new WrappingText(text, font, tint, false);
}

// Installs a vertical layout on `owner` with the same inset on all four sides; callers that need
// uneven margins, such as topAligned and the pill boxes, set them again afterwards.
QVBoxLayout* column(QWidget* owner, int spacing, int inset = 0) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);
    return layout;
}

// Gives a bare layout a widget of its own, so it can be one item in a parent layout and one entry
// in the drawn lists that reconcile moves and removes.
QWidget* wrapped(QLayout* layout) {
    auto* holder = new QWidget;
    holder->setLayout(layout);
    return holder;
}

// A button whose label is a small spinner beside a text, for the time a check runs.
QPushButton* progressButton(const QString& text, int spacing, UI::ButtonStyle style) {
    // The button itself has no text; what it shows comes from the layout installed inside it
    // below.
    QPushButton* button = UI::makeButton(QString(), style, {}, nullptr, true);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(spacing);
    layout->addWidget(new UI::Spinner(miniSpinnerSize));
    layout->addWidget(label(text, Fonts::system(11), Tint::of(ColorRole::secondaryText)));
    // A push button sizes itself from its own text and icon, which here are empty, so without this
    // minimum the spinner and label would be squeezed or clipped.
    button->setMinimumSize(layout->sizeHint());
    // Disabled for as long as the check runs, so the check cannot be started twice; the progress
    // button is only made while `running` is true.
    button->setEnabled(false);
    return button;
}

// The button of a live check: its title and symbol, or while the check runs a disabled progress label.
QPushButton* checkButton(bool running, const QString& progressText, int progressSpacing, const QString& title,
                         UI::Symbol symbol, UI::ButtonStyle style, QWidget* parent) {
    // progressButton makes its button without a parent while makeButton is given one; setting the
    // parent afterwards puts both kinds of button under `parent` alike.
    QPushButton* button = running ? progressButton(progressText, progressSpacing, style)
                                  : UI::makeButton(title, style, symbol, parent, true);
    button->setParent(parent);
    return button;
}

// Full opacity gives the severity colour for symbols; finding boxes pass findingFillOpacity for
// their faint background.
Tint healthTint(CastwardenKit::ValidationSeverity severity, double opacity = 1.0) {
    return Tint::of(UI::Theme::healthRole(severity), opacity);
}

// Error, and any value outside the three cases, falls out of the switch to the octagon;
// severityName ends the same way, so symbol and spoken name agree.
UI::Symbol severitySymbol(CastwardenKit::ValidationSeverity severity) {
    switch (severity) {
    case CastwardenKit::ValidationSeverity::pass:
        return "checkmark.circle.fill"_sym;
    case CastwardenKit::ValidationSeverity::warning:
        return "exclamationmark.triangle.fill"_sym;
    case CastwardenKit::ValidationSeverity::error:
        break;
    }
    return "xmark.octagon.fill"_sym;
}

// Whether the drawn widgets come in `owner`'s children in the order they are drawn.
template <typename Item> bool childrenInOrder(const QWidget& owner, const std::vector<Item>& drawn) {
    // `next` counts the drawn items already met among the children; each child is looked up only
    // from `next` onwards and children not drawn are skipped. For drawn [A, B, C] and children [A,
    // C, B]: A is found at 0 and next becomes 1, then C is found at 2, not 1, so the order is
    // wrong.
    std::size_t next = 0;
    for (const QObject* child : owner.children()) {
        const auto found = std::find_if(drawn.begin() + std::ptrdiff_t(next), drawn.end(),
                                        [child](const Item& item) { return item.widget == child; });
        if (found == drawn.end())
            continue;
        if (std::size_t(found - drawn.begin()) != next)
            return false;
        ++next;
    }
    return true;
}

// What the severity icon says, in the words of the counters above the findings.
QString severityName(CastwardenKit::ValidationSeverity severity) {
    // These words are used both for the symbol's accessible name and as the first part of the
    // finding box's description.
    switch (severity) {
    case CastwardenKit::ValidationSeverity::pass:
        return QStringLiteral("Passed");
    case CastwardenKit::ValidationSeverity::warning:
        return QStringLiteral("Warning");
    case CastwardenKit::ValidationSeverity::error:
        break;
    }
    return QStringLiteral("Error");
}

// A finding as a reader hears it: named by its title, its severity and detail as its description.
void describeFinding(QWidget* box, UI::SymbolView* symbol, const Finding& finding) {
    // For a warning with detail "Missing length" the description reads "Warning: Missing length";
    // with an empty detail it is just "Warning", with no trailing colon.
    box->setAccessibleName(finding.title);
    box->setAccessibleDescription(finding.detail.isEmpty() ? severityName(finding.severity)
                                                           : severityName(finding.severity) +
                                                                 QStringLiteral(": ") + finding.detail);
    symbol->setAccessibleName(severityName(finding.severity));
}

// Used both when the card's symbols are made and when the card is updated in place, so a check
// whose reachability flips changes glyph and colour together.
void showStatus(UI::SymbolView* symbol, bool reachable) {
    symbol->setSymbol(reachable ? "checkmark.circle.fill"_sym : "xmark.octagon.fill"_sym);
    symbol->setTint(Tint::of(reachable ? ColorRole::green : ColorRole::red));
}

UI::SymbolView* statusSymbol(bool reachable, int size) {
    auto* symbol = new UI::SymbolView({}, size);
    showStatus(symbol, reachable);
    return symbol;
}

// The symbol at the top of a row, nudged down to sit on the first line of text.
QWidget* topAligned(QWidget* symbol, int topInset) {
    // The stretch below the symbol keeps it at the top however tall the text beside it grows, and
    // the fixed horizontal policy keeps the holder from taking any of the row's spare width.
    auto* holder = new QWidget;
    auto* layout = column(holder, 0);
    layout->setContentsMargins(0, topInset, 0, 0);
    layout->addWidget(symbol);
    layout->addStretch(1);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return holder;
}

// Key values switch between the standard and monospaced design; the update rebuilds the font only
// when that flag changes.
QFont keyValueFont(bool monospaced) {
    return Fonts::system(keyValuePoints, Fonts::Weight::regular,
                         monospaced ? Fonts::Design::monospaced : Fonts::Design::standard);
}

// A size mismatch is shown bold and, through lengthTint, red; otherwise the length line is regular
// secondary text.
QFont lengthFont(bool mismatch) {
    return Fonts::system(cardLengthPoints, mismatch ? Fonts::Weight::bold : Fonts::Weight::regular);
}

Tint lengthTint(bool mismatch) {
    return Tint::of(mismatch ? ColorRole::red : ColorRole::secondaryText);
}

// Which drawn block a new one may stand in for: a section by its id, any other block by its kind and
// its place among the blocks of that kind. Rows go by kind and place likewise.
struct ItemKey {
    // `kind` is the variant index of the item; `which` is a section's id or the item's running
    // count among items of its kind.
    std::size_t kind = 0;
    int which = 0;
    bool operator==(const ItemKey&) const = default;
};

// For blocks [Section id 3, Finding, Divider, Finding] this gives {Section, 3}, {Finding, 0},
// {Divider, 0}, {Finding, 1}. For rows the section branch is compiled out and every row is keyed
// by its count alone, so the second KeyValue of a section takes the place of the second one drawn
// before.
template <typename Variant> std::vector<ItemKey> itemKeys(const std::vector<Variant>& items) {
    std::vector<ItemKey> keys;
    // One counter per alternative of the variant, indexed by item.index().
    std::vector<int> seen(std::variant_size_v<Variant>, 0);
    for (const Variant& item : items) {
        if constexpr (std::is_same_v<Variant, Block>) {
            if (const auto* section = std::get_if<Section>(&item)) {
                keys.push_back({item.index(), int(section->id)});
                continue;
            }
        }
        keys.push_back({item.index(), seen[item.index()]++});
    }
    return keys;
}

// Rows drawn alike: the same kind, the same number of lines, the same button and result box.
bool drawnAlike(const Row& shown, const Row& next) {
    // The kinds must match first, since the checks below call std::get on `next` with the kind of
    // `shown` and would throw otherwise.
    if (shown.index() != next.index())
        return false;
    if (const auto* deltas = std::get_if<DeltaBlock>(&shown))
        return deltas->lines.size() == std::get<DeltaBlock>(next).lines.size();
    if (const auto* verification = std::get_if<EdDSAVerification>(&shown)) {
        const auto& other = std::get<EdDSAVerification>(next);
        // The button is chosen as a progress or a plain button when the row is made, and the
        // result box exists only if there was a result then, so a change in either needs a new
        // row.
        return verification->verifying == other.verifying &&
               verification->result.has_value() == other.result.has_value();
    }
    return true;
}

// Blocks drawn alike: the same kind, the same section (whose rows are matched one by one), the same
// button and card lines.
bool drawnAlike(const Block& shown, const Block& next) {
    // As with rows, the kinds are compared before any std::get on `next`.
    if (shown.index() != next.index())
        return false;
    if (const auto* section = std::get_if<Section>(&shown))
        return section->id == std::get<Section>(next).id;
    if (const auto* actions = std::get_if<ActionBlock>(&shown)) {
        const auto& other = std::get<ActionBlock>(next);
        // The verify button's kind and the card are fixed when the block is made; the card's
        // update assumes the card is there.
        if (actions->verifying != other.verifying || actions->card.has_value() != other.card.has_value())
            return false;
        if (!actions->card)
            return true;
        const VerificationCard& card = *actions->card;
        const VerificationCard& otherCard = *other.card;
        // The card update writes into the enclosure, length and notes widgets without checking for
        // them, so each part must be present in both blocks or absent in both.
        if (card.enclosure.has_value() != otherCard.enclosure.has_value() ||
            card.releaseNotes.has_value() != otherCard.releaseNotes.has_value())
            return false;
        return !card.enclosure ||
               card.enclosure->length.has_value() == otherCard.enclosure->length.has_value();
    }
    return true;
}

} // namespace

InspectorBlockView::InspectorBlockView(const QString& name, int spacing, CommandTable& commands,
                                       QWidget* parent)
    : UI::ScrollArea(parent), m_commands(commands) {
    // The object name is also the stem of the content widget's name below.
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    // Resizable content follows the viewport's width, so with the horizontal bar turned off long
    // texts wrap rather than scroll sideways.
    setWidgetResizable(true);
    // A Tab stop for scrolling by keyboard, so it shows when it has the focus.
    UI::FocusRing::attach(this, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget;
    m_content->setObjectName(name + QStringLiteral("Content"));
    // Blocks sit tabInset pixels from every edge of the tab and `spacing` apart.
    m_layout = column(m_content, spacing, tabInset);
    // This stretch stays last: reconcile inserts blocks only at indexes below the number drawn, so
    // it keeps every block packed at the top.
    m_layout->addStretch(1);
    setWidget(m_content);
}

InspectorBlockView::~InspectorBlockView() = default;

void InspectorBlockView::forgetDrawing() {
    // With no blocks remembered, the next setBlocks passes no shown list to reconcile, so every
    // block is made anew and every drawn one removed, and since it no longer counts as the same
    // release the tab scrolls back to the top.
    m_blocks.reset();
}

// Brings the drawn widgets in `layout` from `shown` to `next`, keeping a widget where an old item
// with the same key is drawn alike, updating it in place when the values differ, and making the
// rest; `drawn` ends in the order of `next`. The result tells whether any widget was made, removed
// or remade inside an update. Example: shown [Section 1, Finding A, Finding B], next [Section 1,
// Finding B]: the section is kept, B takes A's widget by place and is updated, and B's old widget
// goes, so the result is true.
template <typename T>
bool InspectorBlockView::reconcile(QVBoxLayout& layout, std::vector<Drawn<T>>& drawn,
                                   const std::vector<T>* shown, const std::vector<T>& next) {
    // The old widgets are taken out whole; `drawn` is then rebuilt item by item, with `old`,
    // `shown` and `kept` sharing the same indexes.
    std::vector<Drawn<T>> old = std::exchange(drawn, {});
    // With no shown list there are no keys, so nothing matches and every item is made; `shown` is
    // dereferenced only after a match.
    const std::vector<ItemKey> oldKeys = shown ? itemKeys(*shown) : std::vector<ItemKey>();
    const std::vector<ItemKey> newKeys = itemKeys(next);
    std::vector<bool> kept(old.size(), false);
    std::vector<QWidget*> made;
    bool remade = false;
    for (std::size_t index = 0; index < next.size(); ++index) {
        std::size_t match = 0;
        // Takes the first old item with an equal key that no earlier new item has claimed, so two
        // sections with the same id pair up in their order.
        while (match < oldKeys.size() && (kept[match] || !(oldKeys[match] == newKeys[index])))
            ++match;
        if (match < oldKeys.size() && drawnAlike((*shown)[match], next[index])) {
            // An update runs only when the values differ; its true result, such as a section whose
            // rows were remade, counts as a change here.
            if (!((*shown)[match] == next[index]) && old[match].update((*shown)[match], next[index]))
                remade = true;
            kept[match] = true;
            drawn.push_back(std::move(old[match]));
        } else {
            // Overload resolution picks the block or row maker from T.
            drawn.push_back(make(next[index]));
            made.push_back(drawn.back().widget);
            remade = true;
        }
    }
    for (std::size_t index = 0; index < old.size(); ++index) {
        if (kept[index])
            continue;
        QWidget* gone = old[index].widget;
        // A key field inside a departing widget is forgotten, so setBlocks does not restore focus
        // to a field about to be deleted.
        if (m_keyField && gone->isAncestorOf(m_keyField))
            m_keyField = nullptr;
        layout.removeWidget(gone);
        gone->hide();
        // Out of the tree now, so the layouts settle without it before the window repaints rather than
        // again when it goes; it may hold the button whose click led here, so it goes once that click
        // is done.
        gone->setParent(nullptr);
        gone->deleteLater();
        remade = true;
    }
    // Moves each widget whose place in the layout differs from its place in `drawn`; as places
    // fill from the top, each move leaves the ones above it in order.
    for (std::size_t index = 0; index < drawn.size(); ++index) {
        QWidget* widget = drawn[index].widget;
        if (layout.indexOf(widget) == int(index))
            continue;
        layout.removeWidget(widget);
        layout.insertWidget(int(index), widget);
    }
    if (QWidget* owner = layout.parentWidget()) {
        // A screen reader reads a widget's children in the order they were made, so a block made anew
        // between kept ones would be read after them; raised in turn, they are read as they are shown.
        if (!childrenInOrder(*owner, drawn)) {
            for (const Drawn<T>& item : drawn)
                item.widget->raise();
            // Sends the reorder notice only when an accessibility client is running.
            if (QAccessible::isActive()) {
                QAccessibleEvent reordered(owner, QAccessible::ObjectReorder);
                QAccessible::updateAccessibility(&reordered);
            }
        }
        // A layout shows the widgets it takes only on the next turn, and lays out nothing hidden until
        // then; shown now, they are laid out with the rest below.
        if (owner->isVisible())
            for (QWidget* widget : made)
                widget->show();
    }
    // setBlocks uses this to decide whether the scroll position must be restored after the next
    // layout.
    return remade;
}

void InspectorBlockView::setBlocks(Blocks blocks, const QString& identity) {
    // Identical blocks for the same identity change nothing, so the scroll position and focus are
    // left as they are.
    if (m_blocks == blocks && m_identity == identity)
        return;
    // Only with blocks already shown and the same identity does the tab keep its scroll position;
    // a first drawing or another identity starts at the top.
    const bool sameRelease = m_blocks && m_identity == identity;
    QScrollBar* bar = verticalScrollBar();
    // Read before reconcile, since adding and removing blocks changes the bar's range and can
    // clamp its value.
    const int scrolled = bar->value();
    const bool keyFieldFocused = m_keyField && m_keyField->hasFocus();
    // The key field may be removed and made anew with the block that holds it; its text survives
    // through m_keyFieldText, while focus and cursor are taken here and put back below.
    const int keyCursor = m_keyField ? m_keyField->cursorPosition() : 0;

    // Blocks are reconciled before the new list is stored, since reconcile compares against the
    // old one.
    const bool remade = reconcile(*m_layout, m_drawn, m_blocks ? &*m_blocks : nullptr, blocks);
    m_blocks = std::move(blocks);
    m_identity = identity;

    // Focus is restored only if the field had it before, a field exists now, and it lost focus
    // along the way, as a field made anew does.
    if (keyFieldFocused && m_keyField && !m_keyField->hasFocus()) {
        m_keyField->setFocus();
        m_keyField->setCursorPosition(keyCursor);
    }
    // Texts set in place lay their boxes out level by level over several turns, and the scroll area
    // sizes the content a turn after that, squeezing every box into the old height meanwhile. Here the
    // boxes take their new measures from the innermost outwards, then the content its new height,
    // which lays every box out from the top down, so the tab settles before the window repaints.
    UI::layOutNow(*m_content);
    // Sent rather than posted, so the scroll area handles the layout request within this call,
    // before any repaint.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &relayout);
    if (!sameRelease) {
        bar->setValue(0);
    } else if (remade && scrolled > 0) {
        // Made anew, blocks are laid out on the next turn; the place is restored after that.
        QTimer::singleShot(0, bar, [bar, scrolled] { bar->setValue(scrolled); });
    }
}

// --- Blocks -------------------------------------------------------------------------------------

InspectorBlockView::Drawn<Block> InspectorBlockView::make(const Block& block) {
    // Each block kind has its own maker; the last branch takes what is left, which is Finding.
    return std::visit(
        [&](const auto& value) -> Drawn<Block> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Section>)
                return section(value);
            else if constexpr (std::is_same_v<T, SummaryPills>)
                return summaryPills(value);
            else if constexpr (std::is_same_v<T, ActionBlock>)
                return actionBlock(value);
            else if constexpr (std::is_same_v<T, Divider>)
                return {UI::makeDivider(), [](const Block&, const Block&) { return false; }};
            else
                return finding(value);
        },
        block);
}

InspectorBlockView::Drawn<Block> InspectorBlockView::section(const Section& value) {
    // The section's accessible name is its title, kept in step by the update when the title
    // changes.
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("inspectorSection"));
    widget->setAccessibleName(value.title);
    auto* layout = column(widget, sectionSpacing);
    auto* heading =
        label(sectionHeading(value.title), Fonts::system(sectionTitlePoints, Fonts::Weight::semibold),
              Tint::of(ColorRole::secondaryText));
    layout->addWidget(heading);
    auto* box = new UI::RoundedBox;
    box->setFill(Tint::of(ColorRole::controlBackground));
    box->setBorder(Tint::of(ColorRole::primaryText, sectionBorderOpacity), 1.0);
    box->setCornerRadius(sectionCornerRadius);
    auto* rowsLayout = column(box, sectionSpacing, sectionInset);
    // The rows change with the section's life, so the update holds them.
    auto rows = std::make_shared<std::vector<DrawnRow>>();
    // No shown rows yet, so every row of the section is made here.
    reconcile<Row>(*rowsLayout, *rows, nullptr, value.rows);
    layout->addWidget(box);
    return {widget,
            [this, widget, heading, rowsLayout, rows](const Block& shownBlock, const Block& nextBlock) {
                const auto& shown = std::get<Section>(shownBlock);
                const auto& next = std::get<Section>(nextBlock);
                if (shown.title != next.title) {
                    widget->setAccessibleName(next.title);
                    heading->setText(sectionHeading(next.title));
                }
                // The section widget stays; whether any of its rows was made or dropped is passed
                // up as the block's result.
                return reconcile(*rowsLayout, *rows, &shown.rows, next.rows);
            }};
}

InspectorBlockView::Drawn<Block> InspectorBlockView::summaryPills(const SummaryPills& value) {
    // The pills share one row, each with stretch 1, so they take equal widths.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(pillSpacing);
    struct Pill {
        UI::RoundedBox* box;
        UI::PlainLabel* count;
        UI::PlainLabel* caption;
    };
    std::vector<Pill> pills;
    for (const SummaryPill& pill : value.pills) {
        auto* box = new UI::RoundedBox;
        box->setObjectName(QStringLiteral("summaryPill"));
        box->setAccessibleName(pill.label);
        box->setFill(Tint::of(pill.color, pillFillOpacity));
        box->setCornerRadius(pillCornerRadius);
        auto* layout = column(box, pillInnerSpacing);
        layout->setContentsMargins(0, pillVerticalPadding, 0, pillVerticalPadding);
        auto* number = label(QString::number(pill.count),
                             Fonts::system(pillCountPoints, Fonts::Weight::bold, Fonts::Design::rounded),
                             Tint::of(pill.color));
        number->setObjectName(QStringLiteral("count"));
        layout->addWidget(number, 0, Qt::AlignHCenter);
        auto* caption = label(pill.label, Fonts::system(pillLabelPoints), Tint::of(ColorRole::secondaryText));
        layout->addWidget(caption, 0, Qt::AlignHCenter);
        row->addWidget(box, 1);
        pills.push_back({box, number, caption});
    }
    // The pill pointers are copied into the update, which rewrites count, colour and label of
    // every pill by position and reports nothing remade.
    return {wrapped(row), [pills](const Block&, const Block& nextBlock) {
                const auto& next = std::get<SummaryPills>(nextBlock);
                for (std::size_t index = 0; index < pills.size(); ++index) {
                    const SummaryPill& pill = next.pills[index];
                    pills[index].box->setAccessibleName(pill.label);
                    pills[index].box->setFill(Tint::of(pill.color, pillFillOpacity));
                    pills[index].count->setText(QString::number(pill.count));
                    pills[index].count->setTint(Tint::of(pill.color));
                    pills[index].caption->setText(pill.label);
                }
                return false;
            }};
}

InspectorBlockView::Drawn<Block> InspectorBlockView::actionBlock(const ActionBlock& actions) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("actionBlock"));
    auto* layout = column(block, actionSpacing);
    // The two buttons share a line where the pane is wide enough, and take one each where it is not.
    auto* rowHolder = new QWidget(block);
    // The flow layout places the two buttons on one line when there is room and wraps them
    // otherwise; the copy button keeps to the trailing edge.
    auto* row = new UI::FlowLayout(rowHolder, actionSpacing, actionSpacing);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* verify =
        checkButton(actions.verifying, QStringLiteral("Checking live URLs\u2026"), linkProgressSpacing,
                    QStringLiteral("Verify Live Links & File Size"), "network.badge.shield.half.filled"_sym,
                    UI::ButtonStyle::prominent, block);
    verify->setObjectName(QStringLiteral("verifyLinksButton"));
    // The button is handed to the command table for Command::verifyLinks.
    m_commands.bind(verify, Command::verifyLinks);
    // The command follows a check that has just started a turn later; the button, made for it, at once.
    if (actions.verifying)
        verify->setEnabled(false);
    row->addWidget(verify);
    QPushButton* copy =
        UI::makeButton(QStringLiteral("Copy for AI"), UI::ButtonStyle::bordered, "sparkles"_sym, block, true);
    copy->setObjectName(QStringLiteral("copyForAIButton"));
    // Like the verify button, this one is handed to the command table, here for
    // Command::copyBrief.
    m_commands.bind(copy, Command::copyBrief);
    row->addWidget(copy, UI::FlowLayout::Edge::trailing);
    layout->addWidget(rowHolder);
    // Without a card there is nothing that can change: drawnAlike keeps the button's kind and the
    // card's absence the same for any block updated in place.
    if (!actions.card)
        return {block, [](const Block&, const Block&) { return false; }};

    // The live verification card.
    const VerificationCard& card = *actions.card;
    auto* box = new UI::RoundedBox;
    box->setObjectName(QStringLiteral("liveVerificationCard"));
    box->setFill(Tint::of(ColorRole::accent, cardFillOpacity));
    box->setCornerRadius(cardCornerRadius);
    auto* cardLayout = column(box, cardSpacing, cardInset);
    // Each card line is a status symbol nudged down by one pixel beside its text, wrapped in a
    // named holder; the symbol is returned so the update can change it.
    const auto addRow = [&](bool reachable, QWidget* text, const QString& name) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(cardRowSpacing);
        UI::SymbolView* symbol = statusSymbol(reachable, cardSymbolSize);
        line->addWidget(topAligned(symbol, 1));
        line->addWidget(text, 1);
        QWidget* holder = wrapped(line);
        holder->setObjectName(name);
        cardLayout->addWidget(holder);
        return symbol;
    };
    UI::SymbolView* enclosureSymbol = nullptr;
    WrappingText* status = nullptr;
    WrappingText* length = nullptr;
    // The enclosure and notes widgets are made only for the parts present; their pointers stay
    // null otherwise, and the update touches them only when the next card has the same parts, as
    // drawnAlike requires.
    if (const auto& enclosure = card.enclosure) {
        auto* lines = new QWidget;
        auto* linesLayout = column(lines, cardTextSpacing);
        status = feedText(enclosure->status, Fonts::system(cardStatusPoints, Fonts::Weight::semibold),
                          Tint::of(ColorRole::primaryText));
        linesLayout->addWidget(status);
        if (const auto& lengthLine = enclosure->length) {
            length = feedText(lengthLine->text, lengthFont(lengthLine->mismatch),
                              lengthTint(lengthLine->mismatch));
            length->setObjectName(QStringLiteral("lengthLine"));
            linesLayout->addWidget(length);
        }
        enclosureSymbol = addRow(enclosure->reachable, lines, QStringLiteral("enclosureRow"));
    }
    UI::SymbolView* notesSymbol = nullptr;
    WrappingText* notesLine = nullptr;
    if (const auto& notes = card.releaseNotes) {
        notesLine = feedText(notes->line, Fonts::system(cardNotesPoints), Tint::of(ColorRole::primaryText));
        notesSymbol = addRow(notes->reachable, notesLine, QStringLiteral("releaseNotesRow"));
    }
    layout->addWidget(box);
    // The update captures the widget pointers by value and works through the enclosure, its length
    // line and the notes in the same order they were made.
    return {block, [=](const Block&, const Block& nextBlock) {
                const VerificationCard& next = *std::get<ActionBlock>(nextBlock).card;
                if (const auto& enclosure = next.enclosure) {
                    showStatus(enclosureSymbol, enclosure->reachable);
                    status->setText(enclosure->status);
                    if (const auto& lengthLine = enclosure->length) {
                        length->setText(lengthLine->text);
                        // The font is replaced only when the mismatch flag changes the weight; the
                        // tint is set every time.
                        if (length->font() != lengthFont(lengthLine->mismatch))
                            length->setFont(lengthFont(lengthLine->mismatch));
                        length->setTint(lengthTint(lengthLine->mismatch));
                    }
                }
                if (const auto& notes = next.releaseNotes) {
                    showStatus(notesSymbol, notes->reachable);
                    notesLine->setText(notes->line);
                }
                return false;
            }};
}

InspectorBlockView::Drawn<Block> InspectorBlockView::finding(const Finding& value) {
    // A finding box is matched to a new finding by place among findings, not by title, so its
    // update rewrites every part, including its accessible text.
    auto* box = new UI::RoundedBox;
    box->setObjectName(QStringLiteral("finding"));
    box->setFill(healthTint(value.severity, findingFillOpacity));
    box->setCornerRadius(findingCornerRadius);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(findingInset, findingInset, findingInset, findingInset);
    layout->setSpacing(findingSpacing);
    auto* symbol =
        new UI::SymbolView(severitySymbol(value.severity), findingSymbolSize, healthTint(value.severity));
    layout->addWidget(topAligned(symbol, findingSymbolTopInset));
    describeFinding(box, symbol, value);
    auto* text = new QWidget;
    auto* textLayout = column(text, findingTextSpacing);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    auto* title = feedText(value.title, Fonts::system(findingTitlePoints, Fonts::Weight::semibold),
                           Tint::of(ColorRole::primaryText));
    title->setObjectName(QStringLiteral("findingTitle"));
    titleLine->addWidget(title, 1);
    // The category is shown as a small capsule beside the title, held to the top of the title
    // line.
    auto* category = new UI::Capsule(value.category);
    category->setObjectName(QStringLiteral("findingCategory"));
    UI::Capsule::Style style;
    style.text = Tint::of(ColorRole::secondaryText);
    style.fill = Tint::of(ColorRole::primaryText, findingCategoryFillOpacity);
    style.font = Fonts::system(findingCategoryPoints, Fonts::Weight::medium);
    style.horizontalPadding = 5;
    style.verticalPadding = 1;
    category->setStyle(style);
    titleLine->addWidget(category, 0, Qt::AlignTop);
    textLayout->addLayout(titleLine);
    // Unlike feedText, this detail text passes true as its fourth argument.
    auto* detail = new WrappingText(value.detail, Fonts::system(findingDetailPoints),
                                    Tint::of(ColorRole::secondaryText), true);
    detail->setObjectName(QStringLiteral("findingDetail"));
    textLayout->addWidget(detail);
    // The text column takes all spare width, leaving the symbol holder at its fixed size.
    layout->addWidget(text, 1);
    return {box, [=](const Block&, const Block& nextBlock) {
                const auto& next = std::get<Finding>(nextBlock);
                describeFinding(box, symbol, next);
                box->setFill(healthTint(next.severity, findingFillOpacity));
                symbol->setSymbol(severitySymbol(next.severity));
                symbol->setTint(healthTint(next.severity));
                title->setText(next.title);
                category->setText(next.category);
                detail->setText(next.detail);
                return false;
            }};
}

// --- Rows ---------------------------------------------------------------------------------------

InspectorBlockView::DrawnRow InspectorBlockView::make(const Row& row) {
    // As for blocks, each row kind has its maker, and the last branch takes the EdDSA
    // verification.
    return std::visit(
        [&](const auto& value) -> DrawnRow {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, KeyValue>)
                return keyValue(value);
            else if constexpr (std::is_same_v<T, CopyableValue>)
                return copyableValue(value);
            else if constexpr (std::is_same_v<T, Note>)
                return note(value);
            else if constexpr (std::is_same_v<T, DeltaBlock>)
                return deltaBlock(value);
            else if constexpr (std::is_same_v<T, KeyEntry>)
                return keyEntry();
            else
                return eddsaVerification(value);
        },
        row);
}

InspectorBlockView::DrawnRow InspectorBlockView::keyValue(const KeyValue& value) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("keyValue"));
    row->setAccessibleName(value.label);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(keyValueSpacing);
    // The name keeps its width, so a long value wraps instead of squeezing the label.
    auto* name = label(value.label, Fonts::system(keyValuePoints), Tint::of(ColorRole::secondaryText));
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(name, 0, Qt::AlignTop);
    // Adds 6 − 8 = −2 pixels; with the layout's 8-pixel spacing between name and value this brings
    // the least gap to keyValueMinimumGap, 6 pixels, while the stretch takes any surplus.
    layout->addSpacing(keyValueMinimumGap - keyValueSpacing);
    layout->addStretch(1);
    auto* shown = new WrappingText(value.value, keyValueFont(value.monospaced),
                                   Tint::of(ColorRole::primaryText), true, Qt::AlignRight);
    shown->setObjectName(QStringLiteral("value"));
    // A stretch of 100 against the spacer's 1 gives the value nearly all the spare width; its text
    // is aligned right and both name and value sit at the top for multi-line values.
    layout->addWidget(shown, 100, Qt::AlignTop);
    // The name and accessible name change only when the label does; the value is set every time.
    return {row, [=](const Row& shownRow, const Row& nextRow) {
                const auto& before = std::get<KeyValue>(shownRow);
                const auto& next = std::get<KeyValue>(nextRow);
                if (before.label != next.label) {
                    row->setAccessibleName(next.label);
                    name->setText(next.label);
                }
                if (before.monospaced != next.monospaced)
                    shown->setFont(keyValueFont(next.monospaced));
                shown->setText(next.value);
                return false;
            }};
}

InspectorBlockView::DrawnRow InspectorBlockView::copyableValue(const CopyableValue& value) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("copyableValue"));
    box->setAccessibleName(value.title);
    auto* layout = column(box, copyableSpacing);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = label(value.title, Fonts::system(copyableTitlePoints), Tint::of(ColorRole::secondaryText));
    header->addWidget(title);
    header->addStretch(1);
    QPushButton* copy = UI::makeButton(QString(), UI::ButtonStyle::borderless, {}, box, true);
    copy->setObjectName(QStringLiteral("copyButton"));
    copy->setToolTip(QStringLiteral("Copy"));
    copy->setAccessibleName(QStringLiteral("Copy ") + value.title);
    UI::setSymbolIcon(copy, "doc.on.doc"_sym, Tint::of(ColorRole::secondaryText), copySymbolSize);
    // The button copies the value the box shows now, after any update in place.
    auto current = std::make_shared<CopyableValue>(value);
    connect(copy, &QPushButton::clicked, this,
            [this, current] { emit copyRequested(current->title, current->copied); });
    header->addWidget(copy);
    layout->addLayout(header);

    auto* background = new UI::RoundedBox;
    background->setFill(Tint::of(ColorRole::textBackground));
    background->setCornerRadius(copyableCornerRadius);
    auto* inner = column(background, 0, copyableValueInset);
    auto* shown = new WrappingText(
        value.value, Fonts::system(copyableValuePoints, Fonts::Weight::regular, Fonts::Design::monospaced),
        Tint::of(ColorRole::primaryText), true);
    shown->setObjectName(QStringLiteral("value"));
    inner->addWidget(shown);
    layout->addWidget(background);
    return {box, [=](const Row&, const Row& nextRow) {
                const auto& next = std::get<CopyableValue>(nextRow);
                // Compared with the value last shown, before it is replaced at the end of this
                // update.
                if (current->title != next.title) {
                    box->setAccessibleName(next.title);
                    title->setText(next.title);
                    copy->setAccessibleName(QStringLiteral("Copy ") + next.title);
                }
                shown->setText(next.value);
                *current = next;
                return false;
            }};
}

InspectorBlockView::DrawnRow InspectorBlockView::note(const Note& value) {
    // The wrapping text is itself the row, with no holder around it.
    WrappingText* text = feedText(value.text, Fonts::caption(), Tint::of(ColorRole::secondaryText));
    return {text, [text](const Row&, const Row& nextRow) {
                text->setText(std::get<Note>(nextRow).text);
                return false;
            }};
}

InspectorBlockView::DrawnRow InspectorBlockView::deltaBlock(const DeltaBlock& deltas) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("deltaUpdates"));
    auto* layout = column(block, sectionSpacing);
    layout->addSpacing(deltaDividerInset);
    layout->addWidget(UI::makeDivider());
    layout->addSpacing(deltaDividerInset);
    auto* heading = label(deltas.heading, Fonts::system(deltaPoints, Fonts::Weight::semibold),
                          Tint::of(ColorRole::secondaryText));
    layout->addWidget(heading);
    const QFont mono = Fonts::system(deltaPoints, Fonts::Weight::regular, Fonts::Design::monospaced);
    std::vector<std::pair<WrappingText*, UI::PlainLabel*>> lines;
    // One line per delta, the from text taking the spare width and the size at its natural width;
    // the pairs are kept so the update can set both by position.
    for (const DeltaLine& delta : deltas.lines) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        auto* from = feedText(delta.fromText, mono, Tint::of(ColorRole::primaryText));
        auto* size = label(delta.sizeText, mono, Tint::of(ColorRole::secondaryText));
        line->addWidget(from, 1);
        line->addWidget(size);
        QWidget* holder = wrapped(line);
        holder->setObjectName(QStringLiteral("deltaLine"));
        layout->addWidget(holder);
        lines.emplace_back(from, size);
    }
    // Relies on drawnAlike: only a block with as many lines reaches this update, so next.lines has
    // an entry for each pair.
    return {block, [heading, lines](const Row&, const Row& nextRow) {
                const auto& next = std::get<DeltaBlock>(nextRow);
                heading->setText(next.heading);
                for (std::size_t index = 0; index < lines.size(); ++index) {
                    lines[index].first->setText(next.lines[index].fromText);
                    lines[index].second->setText(next.lines[index].sizeText);
                }
                return false;
            }};
}

InspectorBlockView::DrawnRow InspectorBlockView::keyEntry() {
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("publicKeyEntry"));
    auto* layout = column(entry, keyEntrySpacing);
    auto* prompt = label(QStringLiteral("Optional: paste SUPublicEDKey to verify archive"),
                         Fonts::system(keyEntryPoints), Tint::of(ColorRole::secondaryText));
    // Whole at the pane's narrowest: it takes a second line rather than widening the tab.
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* field = new QLineEdit(entry);
    field->setObjectName(QStringLiteral("publicKeyField"));
    field->setPlaceholderText(QStringLiteral("Base64 Ed25519 public key\u2026"));
    field->setFont(Fonts::system(keyEntryPoints, Fonts::Weight::regular, Fonts::Design::monospaced));
    // Filled from the text typed so far before the signal is connected, so a remade field shows
    // the same key without emitting manualKeyEdited again.
    field->setText(m_keyFieldText);
    // The prompt above is the field's label; its placeholder only describes what goes in.
    prompt->setBuddy(field);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Kept here so a field made anew with its row can start from what was typed.
        m_keyFieldText = text;
        emit manualKeyEdited(text);
    });
    layout->addWidget(field);
    // Only the latest field is remembered; reconcile clears this when the row holding it is
    // removed.
    m_keyField = field;
    // The field holds what was typed; nothing in the blocks changes it.
    return {entry, [](const Row&, const Row&) { return false; }};
}

InspectorBlockView::DrawnRow InspectorBlockView::eddsaVerification(const EdDSAVerification& verification) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("eddsaVerification"));
    auto* layout = column(block, sectionSpacing);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, verifyRowTopInset, 0, 0);
    buttonRow->setSpacing(verifyRowSpacing);
    QPushButton* button = checkButton(verification.verifying, QStringLiteral("Downloading & Verifying\u2026"),
                                      eddsaProgressSpacing, QStringLiteral("Verify EdDSA Cryptographically"),
                                      "checkmark.shield"_sym, UI::ButtonStyle::bordered, block);
    button->setObjectName(QStringLiteral("verifyEdDSAButton"));
    m_commands.bind(button, Command::verifyEdDSA);
    // As with the link check: the command follows a check just begun a turn later, the button at once.
    if (verification.verifying)
        button->setEnabled(false);
    buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    UI::RoundedBox* resultBox = nullptr;
    UI::SymbolView* symbol = nullptr;
    WrappingText* detail = nullptr;
    // Does not capture, so the update can call it with the pointers it holds; the colour, seal and
    // text colour all follow `verified`.
    const auto showResult = [](UI::RoundedBox* box, UI::SymbolView* seal, WrappingText* text,
                               const EdDSAResultLine& result) {
        const ColorRole role = result.verified ? ColorRole::green : ColorRole::red;
        box->setFill(Tint::of(role, resultFillOpacity));
        seal->setSymbol(result.verified ? "checkmark.seal.fill"_sym : "xmark.seal.fill"_sym);
        seal->setTint(Tint::of(role));
        text->setText(result.detail);
        text->setTint(Tint::of(result.verified ? ColorRole::primaryText : ColorRole::red));
    };
    // The result box and its widgets exist only when there is a result; the pointers stay null
    // otherwise.
    if (const auto& result = verification.result) {
        resultBox = new UI::RoundedBox(block);
        resultBox->setObjectName(QStringLiteral("eddsaResult"));
        resultBox->setCornerRadius(resultCornerRadius);
        auto* row = new QHBoxLayout(resultBox);
        row->setContentsMargins(resultInset, resultInset, resultInset, resultInset);
        row->setSpacing(resultSpacing);
        symbol = new UI::SymbolView({}, resultSymbolSize);
        row->addWidget(topAligned(symbol, 0));
        // Made empty; showResult just below sets its text and tint from the result.
        detail = feedText(QString(), Fonts::system(resultPoints), Tint::of(ColorRole::primaryText));
        detail->setObjectName(QStringLiteral("eddsaResultDetail"));
        row->addWidget(detail, 1);
        showResult(resultBox, symbol, detail, *result);
        layout->addWidget(resultBox);
    }
    return {block, [=](const Row&, const Row& nextRow) {
                const auto& next = std::get<EdDSAVerification>(nextRow);
                // A next result reaches this update only when a result was shown before, since
                // drawnAlike remakes the row whenever that presence changes, so resultBox is set
                // here.
                if (next.result)
                    showResult(resultBox, symbol, detail, *next.result);
                return false;
            }};
}

} // namespace Castwarden::Inspector
