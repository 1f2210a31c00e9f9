// The alerts that stay until dismissed or mended: a failed save, a damaged store kept aside.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace Castwarden {

class WindowState;

// One row per alert at the top of the detail column, each with its full text and a Dismiss button.
// Hidden while there is none.
class AlertBar final : public QWidget {
    Q_OBJECT

public:
    explicit AlertBar(WindowState& window, QWidget* parent = nullptr);

private:
    void rebuild();

    WindowState& m_window;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace Castwarden
