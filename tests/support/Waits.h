// The waits of the Qt tests: for a condition, a window, a signal, each with the bound a loaded machine
// meets, and the QTRY-like checks that use it.
#pragma once

#include "support/WaitBound.h"

#include <QSignalSpy>
#include <QTest>

#include <utility>

namespace CastwardenTest {

// Runs the event loop until `predicate` holds; false once the bound has passed without it.
template <class Predicate> [[nodiscard]] bool waitFor(Predicate&& predicate) {
    return QTest::qWaitFor(std::forward<Predicate>(predicate), waitBoundMs);
}

// Until the spy has heard `count` signals in all, those before the call included: a signal that came
// while the test was doing something else is not waited for again, as QSignalSpy::wait() would.
[[nodiscard]] inline bool waitForSignals(const QSignalSpy& spy, qsizetype count = 1) {
    return waitFor([&] { return spy.count() >= count; });
}

#ifdef QT_GUI_LIB
[[nodiscard]] inline bool waitForExposed(QWindow* window) {
    return QTest::qWaitForWindowExposed(window, waitBoundMs);
}
[[nodiscard]] inline bool waitForActive(QWindow* window) {
    return QTest::qWaitForWindowActive(window, waitBoundMs);
}
#endif
#ifdef QT_WIDGETS_LIB
[[nodiscard]] inline bool waitForExposed(QWidget* widget) {
    return QTest::qWaitForWindowExposed(widget, waitBoundMs);
}
[[nodiscard]] inline bool waitForActive(QWidget* widget) {
    return QTest::qWaitForWindowActive(widget, waitBoundMs);
}
#endif

} // namespace CastwardenTest

// QTRY_VERIFY, QTRY_VERIFY2 and QTRY_COMPARE with the bound above. Unlike those, a check that fails
// says so once the bound has passed, not after waiting twice as long again to report whether it would
// have passed later, which at this bound would outlast the test's own time limit.
#define CW_TRY_VERIFY(expr)                                                                                  \
    do {                                                                                                     \
        (void)CastwardenTest::waitFor([&] { return bool(expr); });                                           \
        QVERIFY(expr);                                                                                       \
    } while (false)

#define CW_TRY_VERIFY2(expr, message)                                                                        \
    do {                                                                                                     \
        (void)CastwardenTest::waitFor([&] { return bool(expr); });                                           \
        QVERIFY2(expr, message);                                                                             \
    } while (false)

#define CW_TRY_COMPARE(actual, expected)                                                                     \
    do {                                                                                                     \
        (void)CastwardenTest::waitFor([&] { return bool((actual) == (expected)); });                         \
        QCOMPARE(actual, expected);                                                                          \
    } while (false)
