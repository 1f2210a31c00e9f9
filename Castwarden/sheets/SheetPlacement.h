// Keeps a sheet over the window it belongs to.
#pragma once

#include <QObject>
#include <QRect>

class QDialog;

namespace Castwarden {

// Centres the sheet on its parent's window and keeps it transient for that window: when it is
// shown, and again whenever its native window is made anew (a release-notes view with GL content
// makes Qt replace it, and the new one came up at the screen's corner). Qt's own placement guesses a
// window manager's frame, and without one the sheet sat off-centre. Owned by the sheet.
class SheetPlacement final : public QObject {
public:
    explicit SheetPlacement(QDialog& sheet);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    // Where the sheet's frame belongs: centred on the owner's, inside the owner's screen.
    QRect wantedFrame() const;

    static constexpr int maximumPlacements = 6;
    QDialog& m_sheet;
    // How often the sheet was placed since it was last shown.
    int m_placements = 0;
};

} // namespace Castwarden
