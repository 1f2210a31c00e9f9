// The keyboard focus ring over a widget whose own painting shows none.
#include "Castwarden/ui/FocusRing.h"

#include "Castwarden/ui/RowListView.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace Castwarden::UI {

FocusRing* FocusRing::attach(QWidget* target, double cornerRadius, QWidget* focused) {
    return new FocusRing(target, cornerRadius, focused ? focused : target);
}

FocusRing::FocusRing(QWidget* target, double cornerRadius, QWidget* focused)
    : QWidget(target), m_target(target), m_focused(focused), m_cornerRadius(cornerRadius) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // Also for focus that lands on a proxy (a web view's inner widget) or on a child.
    connect(qApp, &QApplication::focusChanged, this, &FocusRing::follow);
    follow();
}

void FocusRing::setFocused(QWidget* focused) {
    m_focused = focused ? focused : m_target;
    follow();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ChildAdded:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::follow() {
    setGeometry(m_target->rect());
    const bool focused = m_focused && m_focused->hasFocus();
    setVisible(focused);
    // Children added after the ring (segments, scroll bars) would otherwise cover it.
    if (focused)
        raise();
}

void FocusRing::setGround(FocusRingGround ground) {
    m_ground = ground;
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), m_cornerRadius, m_target, m_ground);
}

} // namespace Castwarden::UI
