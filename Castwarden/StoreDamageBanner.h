// The notice that the library file could not be read and was kept aside, shown until dismissed.
#pragma once

#include <QString>
#include <QWidget>

class QMainWindow;

namespace Castwarden {

// Floats over the top of the window's content, so the user sees it before wondering why every feed
// is one of the built-in famous feeds; stays until its Dismiss button is pressed.
class StoreDamageBanner final : public QWidget {
    Q_OBJECT

public:
    StoreDamageBanner(const QString& keptAsidePath, QMainWindow* window);

    static QString message(const QString& keptAsidePath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reposition();

    QMainWindow* m_window;
};

} // namespace Castwarden
