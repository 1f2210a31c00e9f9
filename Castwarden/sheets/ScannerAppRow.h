// One row of the scanner's result list: what it shows (a plain value), the list model over the
// scanner model's filtered apps, and the delegate that paints a row.
#pragma once

#include "Castwarden/ui/Widgets.h"
#include "CastwardenKit/ApplicationsScanner.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

namespace Castwarden {

class ApplicationsScannerModel;

// What one row shows. Taps reach the scanner model's toggleSelection through the list view, so the
// row holds no action of its own.
struct ScannerAppRow {
    CastwardenKit::DiscoveredApp app;
    bool isSelected = false;
    bool alreadyTracked = false;

    bool hasFeedURL() const { return app.feedURL.has_value(); }
    UI::Symbol checkboxSymbol() const;
    UI::Tint checkboxTint() const;
    bool checkboxEnabled() const { return hasFeedURL(); }
    // What a bundle says is shown as a name in its own direction or as an identifier with its
    // direction controls as marks: "Bidi\u202Eexe.gnp" cannot pass for "Bidipng.exe".
    QString nameText() const;
    QString companyText() const;
    std::optional<QString> versionText() const;
    QString bundleIdentifierText() const;
    // The feed URL, or the note that the app sets its feed in code.
    QString thirdLine() const;
    bool showsTrackedCapsule() const { return alreadyTracked; }
    bool showsEdDSAKeyCapsule() const { return app.publicEDKey.has_value(); }
    // What a screen reader reads of the row: every text it shows, in the order drawn.
    QString accessibleText() const;

    static const QString noStaticFeedText;
};

// The filtered apps of a scanner model, one row each; reset when the list changes, repainted when
// the selection or the tracked library changes. A row with a feed URL is a checkable item, ticked when
// its app is in the selection; setting its check state toggles the app.
class ScannerAppListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ScannerAppListModel(ApplicationsScannerModel& scanner, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    ScannerAppRow row(int index) const;
    const CastwardenKit::DiscoveredApp& app(int index) const;
    // The bundle's icon at `size` pixels, read once per path.
    QPixmap icon(const QString& bundlePath, int size) const;

private:
    ApplicationsScannerModel& m_scanner;
    mutable QHash<QString, QPixmap> m_icons;
};

// Paints a row, with the focus ring around the current one while the list has the focus; Space
// ticks or unticks the current row (a click anywhere on a row is the list's).
class ScannerAppRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ScannerAppRowDelegate(ScannerAppListModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    ScannerAppListModel& m_model;
};

} // namespace Castwarden
