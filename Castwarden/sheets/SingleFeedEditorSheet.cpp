// The form that adds a feed or edits one tracked app.
#include "Castwarden/sheets/SingleFeedEditorSheet.h"

#include "Castwarden/state/TextConversion.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/FeedStore.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/URL.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Castwarden {

using CastwardenKit::FeedCategory;
using CastwardenKit::TrackedApp;

namespace {

// Only the width is fixed here; the height is fixed at the end of the constructor from the
// finished layout.
constexpr int sheetWidth = 480;
constexpr int sheetMargin = 16;
constexpr int sheetSpacing = 14;
constexpr int formMargin = 12;
constexpr int formRowSpacing = 8;
constexpr int formCornerRadius = 8;
constexpr int titledPickerSpacing = 6;
// The pop-up can shrink to six characters of content before it elides its text.
constexpr int minimumPickerCharacters = 6;

// Asks for a fixed width, but may be given less.
class PreferredWidthBox final : public QWidget {
public:
    PreferredWidthBox(int width, QWidget* parent) : QWidget(parent), m_width(width) {}
    // The width hint is fixed and the height comes from the layout; with the maximum width set in
    // titledCategoryPicker, the box never grows past this width but can be given less.
    QSize sizeHint() const override { return {m_width, QWidget::sizeHint().height()}; }

private:
    int m_width;
};

// Trims through the kit's text rules, so validation and the stored record trim the same way.
QString trimmed(const QString& text) {
    return toQString(CastwardenKit::Text::trimmed(toStdString(text)));
}

} // namespace

// --- FeedCategoryPicker --------------------------------------------------------------------------

FeedCategoryPicker::FeedCategoryPicker(QWidget* parent) : UI::ComboBox(parent) {
    // Items follow the order of allFeedCategories; each item's data is the enum's integer, so
    // category() and setCategory map by value, not by position.
    for (const FeedCategory category : CastwardenKit::allFeedCategories)
        addItem(toQString(std::string(CastwardenKit::rawValue(category))), int(category));
    // currentIndexChanged also fires on programmatic changes, so setCategory during prefill emits
    // categoryChanged too.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit categoryChanged(category()); });
}

FeedCategory FeedCategoryPicker::category() const {
    // With no current item the data is an invalid QVariant, whose toInt() gives 0.
    return FeedCategory(currentData().toInt());
}

void FeedCategoryPicker::setCategory(FeedCategory category) {
    // A category missing from the list makes findData return -1, which clears the selection.
    setCurrentIndex(findData(int(category)));
}

QWidget* titledCategoryPicker(const QString& title, FeedCategoryPicker* picker, int width, QWidget* parent) {
    auto* box = new PreferredWidthBox(width, parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(titledPickerSpacing);
    auto* label = new UI::PlainLabel(title, box);
    // The label is the picker's buddy, so the title names the picker for a screen reader.
    label->setBuddy(picker);
    row->addWidget(label);
    // The title counts towards the width. A row too tight for it (the toolkit's buttons are wider
    // than the platform's) narrows the pop-up, eliding its text, rather than overlapping neighbours.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker->setMinimumContentsLength(minimumPickerCharacters);
    row->addWidget(picker, 1);
    // For example, with width 200 the box asks for 200 and never takes more, but a tighter row can
    // give it less; its height stays fixed.
    box->setMaximumWidth(width);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return box;
}

// --- Rules ---------------------------------------------------------------------------------------

namespace FeedEditor {

QString title(bool editing) {
    return editing ? QStringLiteral("Edit Sparkle Feed") : QStringLiteral("Add Sparkle Feed");
}

QString primaryButtonTitle(bool editing) {
    return editing ? QStringLiteral("Save Changes") : QStringLiteral("Add Feed");
}

bool isValidFeedURL(const QString& feedURL) {
    // The text is trimmed first, so surrounding spaces do not fail it; the parse must succeed,
    // yield a scheme and host, and satisfy isHTTP().
    const std::optional<CastwardenKit::URL> url = CastwardenKit::URL::parse(toStdString(trimmed(feedURL)));
    return url && url->scheme && url->isHTTP() && url->host;
}

Fields prefill(const std::optional<TrackedApp>& existingApp) {
    // Without an existing app the form starts from Fields' own defaults.
    if (!existingApp)
        return {};
    return {toQString(existingApp->name), toQString(existingApp->feedURL), existingApp->category,
            toQString(existingApp->company), toQString(existingApp->notes)};
}

TrackedApp record(const Fields& fields, const std::optional<TrackedApp>& existingApp) {
    // The same trimmed text that passed validation is stored.
    const std::string feedURL = toStdString(trimmed(fields.feedURL));
    std::string name = toStdString(trimmed(fields.name));
    // An empty name is inferred from the feed URL by the store, or becomes "App" when the URL does
    // not parse.
    if (name.empty()) {
        const std::optional<CastwardenKit::URL> url = CastwardenKit::URL::parse(feedURL);
        name = url ? CastwardenKit::FeedStore::inferAppName(*url) : "App";
    }
    TrackedApp app;
    // Copying the existing app first keeps its id and any member this form does not edit; a new
    // app gets a random id.
    if (existingApp)
        app = *existingApp;
    else
        app.id = CastwardenKit::UUID::random();
    app.name = std::move(name);
    app.feedURL = feedURL;
    app.category = fields.category;
    app.company = toStdString(trimmed(fields.company));
    app.notes = toStdString(trimmed(fields.notes));
    return app;
}

} // namespace FeedEditor

// --- SingleFeedEditorSheet -----------------------------------------------------------------------

SingleFeedEditorSheet::SingleFeedEditorSheet(std::optional<TrackedApp> existingApp, QWidget* parent)
    : UI::KeyboardOrdered<QDialog>(parent), m_existingApp(std::move(existingApp)) {
    setObjectName(QStringLiteral("SingleFeedEditorSheet"));
    const bool editing = m_existingApp.has_value();
    setWindowTitle(FeedEditor::title(editing));
    // The height is set once at the end, after all rows are added.
    setFixedWidth(sheetWidth);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    root->setSpacing(sheetSpacing);

    auto* title = new UI::PlainLabel(FeedEditor::title(editing), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(UI::Fonts::headline());
    root->addWidget(title);

    auto* formBox = new UI::RoundedBox(this);
    formBox->setCornerRadius(formCornerRadius);
    formBox->setBorder(UI::Tint::of(UI::ColorRole::separator));
    auto* form = new QFormLayout(formBox);
    form->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    form->setVerticalSpacing(formRowSpacing);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Fields are created on the sheet; QFormLayout::addRow later reparents them to the form box.
    const auto field = [this](const char* name, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    m_name = field("nameField", QStringLiteral("e.g. Stampwell Pro"));
    m_feedURL = field("feedURLField", QStringLiteral("https://example.com/appcast.xml"));
    m_category = new FeedCategoryPicker(this);
    m_category->setObjectName(QStringLiteral("sectionPicker"));
    m_company = field("companyField", QStringLiteral("Optional"));
    m_notes = field("notesField", QStringLiteral("Optional note about this feed"));
    // Each label is its field's buddy, so a screen reader names the field by it.
    const auto addRow = [&](const QString& title, QWidget* input) {
        auto* label = new UI::PlainLabel(title, formBox);
        label->setBuddy(input);
        form->addRow(label, input);
    };
    addRow(QStringLiteral("App Name"), m_name);
    addRow(QStringLiteral("Appcast Feed URL"), m_feedURL);
    addRow(QStringLiteral("Section"), m_category);
    addRow(QStringLiteral("Company / Developer"), m_company);
    addRow(QStringLiteral("Notes"), m_notes);
    root->addWidget(formBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = UI::makeButton(QStringLiteral("Cancel"), UI::ButtonStyle::bordered, {}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Without auto-default, a focused Cancel does not take over Return from the primary button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_primaryButton =
        UI::makeButton(FeedEditor::primaryButtonTitle(editing), UI::ButtonStyle::prominent, {}, this);
    m_primaryButton->setObjectName(QStringLiteral("primaryButton"));
    // As the default button it answers Return, but only while refreshValidity keeps it enabled.
    m_primaryButton->setDefault(true);
    connect(m_primaryButton, &QPushButton::clicked, this, &SingleFeedEditorSheet::save);
    buttons->addWidget(cancel);
    buttons->addWidget(m_primaryButton);
    root->addLayout(buttons);

    // The prefill is applied before textChanged is connected, so refreshValidity is called once by
    // hand to match the button to the prefilled URL.
    const FeedEditor::Fields initial = FeedEditor::prefill(m_existingApp);
    m_name->setText(initial.name);
    m_feedURL->setText(initial.feedURL);
    m_category->setCategory(initial.category);
    m_company->setText(initial.company);
    m_notes->setText(initial.notes);
    connect(m_feedURL, &QLineEdit::textChanged, this, &SingleFeedEditorSheet::refreshValidity);
    refreshValidity();
    // A fixed width; the height is what the content needs.
    setFixedHeight(sizeHint().height());
}

// These are the raw texts; trimming happens in validation and in record.
FeedEditor::Fields SingleFeedEditorSheet::fields() const {
    return {m_name->text(), m_feedURL->text(), m_category->category(), m_company->text(), m_notes->text()};
}

bool SingleFeedEditorSheet::isValid() const {
    // Only the feed URL decides validity; an empty name is allowed and inferred on save.
    return FeedEditor::isValidFeedURL(m_feedURL->text());
}

void SingleFeedEditorSheet::refreshValidity() {
    m_primaryButton->setEnabled(isValid());
}

void SingleFeedEditorSheet::save() {
    // Return reaches here through the default button only while it is enabled; be safe anyway.
    if (!isValid())
        return;
    // The signal goes out before accept, so receivers get the record while the sheet is still
    // open.
    emit saveRequested(FeedEditor::record(fields(), m_existingApp));
    accept();
}

} // namespace Castwarden
