// Keeps a sheet over the window it belongs to.
#pragma once

#include <QObject>
#include <QRect>

class QDialog;
class QWidget;

namespace Castwarden {

// Centres the sheet on its parent's window and keeps it transient for that window. The sheet is
// placed once before its native window is first mapped, with the size it will keep, so the position
// goes with the first map request and a window manager frames it where it belongs; nothing moves it
// afterwards, however late the manager answers. A native window made anew (a release-notes view
// with GL content makes Qt replace it) is placed the same way before it is mapped. Owned by the sheet.
class SheetPlacement final : public QObject {
public:
    explicit SheetPlacement(QDialog& sheet);

    // Where a sheet of `size` goes, as the area inside the frame a window manager gives it: its centre
    // on the centre of the owner's area, moved onto the owner's screen (its top edge first) with the
    // frame the owner has, which is the one the sheet is taken to get.
    static QRect placedGeometry(const QWidget& owner, QSize size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QDialog& m_sheet;
};

} // namespace Castwarden
