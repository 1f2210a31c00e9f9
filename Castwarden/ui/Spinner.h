// An indeterminate progress spinner widget.
#pragma once

#include <QWidget>

class QTimer;

namespace Castwarden::UI {

// An indeterminate progress spinner; `size` is its diameter (16 small, 32 large).
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int size = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_step = 0;
    QTimer* m_timer;
};

} // namespace Castwarden::UI
