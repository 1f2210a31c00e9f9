// A marker that the event loop has got past a point: everything posted before it has been handled,
// so an event that would have followed from earlier work is not still on its way.
#pragma once

#include "support/WaitBound.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

namespace CastwardenTest {

// Runs the loop until a call queued now has run; false if it never did within the bound.
inline bool passPostedEvents() {
    bool reached = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return reached; }, waitBoundMs);
}

} // namespace CastwardenTest
