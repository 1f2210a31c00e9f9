// Keeps a sheet over the window it belongs to.
#pragma once

#include <QObject>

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

    QDialog& m_sheet;
};

} // namespace Castwarden
