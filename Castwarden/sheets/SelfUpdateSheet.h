// The check of the application's own update feed.
#pragma once

#include "Castwarden/sheets/SelfUpdateModel.h"
#include "Castwarden/ui/KeyboardOrder.h"
#include "Castwarden/ui/PlainLabel.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <stop_token>

class QThreadPool;
class QVBoxLayout;

namespace Castwarden {

namespace UI {
class PlainLabel;
}

// Fetches the application's own appcast when shown and shows checking, up to date, update available
// (with the new version's notes) or failed. Closing the sheet aborts a check in flight; a result that
// arrives after the sheet has gone does nothing.
class SelfUpdateSheet : public Castwarden::UI::KeyboardOrdered<QDialog> {
    Q_OBJECT

public:
    using CheckState = SelfUpdateModel::CheckState;

    // Checks run on `pool`, which outlives the sheet.
    explicit SelfUpdateSheet(QThreadPool& pool, QWidget* parent = nullptr);
    ~SelfUpdateSheet() override;

    // The bundle information's values with their defaults, read afresh on every call.
    QString feedURL() const;
    QString currentShortVersion() const;
    QString currentBuildVersion() const;

    // Shows the checking state and starts a check off the GUI thread.
    void runCheck();

signals:
    void checkStateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setCheckState(CheckState state);
    void rebuild();
    QWidget* buildPage(const SelfUpdateModel::Presentation& view);
    void trigger(SelfUpdateModel::ButtonAction action);

    CheckState m_checkState = SelfUpdateModel::Checking{};
    SelfUpdateModel::Presentation m_presentation;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_page = nullptr;
    // Where a refused download link is reported; only on the update page.
    UI::PlainLabel* m_downloadNote = nullptr;
    // Only the newest check may set the state.
    std::uint64_t m_checkGeneration = 0;
    bool m_hasAppeared = false;
    QThreadPool& m_pool;
    std::stop_source m_stop;
};

} // namespace Castwarden
