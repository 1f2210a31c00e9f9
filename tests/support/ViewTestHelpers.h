// What the tests of the library's list views share: apps to show, the corpus's feeds by address, the
// accessibility states they look for, a checker of the list's model and a run of the views' rebuilds.
#pragma once

#include "CastwardenKit/support/URL.h"
#include "CastwardenKit/support/UUID.h"
#include "CastwardenKit/TrackedApp.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QListView>

#include <memory>
#include <string>

namespace CastwardenTest {

// An address that refuses at once: an app shown there reaches no server should a test fetch it.
inline constexpr const char* refusedFeedURL = "http://127.0.0.1:1/appcast.xml";

inline CastwardenKit::TrackedApp makeApp(const std::string& name, CastwardenKit::FeedCategory category,
                                         const std::string& feedURL = refusedFeedURL,
                                         const std::string& company = {}) {
    CastwardenKit::TrackedApp app;
    app.id = CastwardenKit::UUID::random();
    app.name = name;
    app.category = category;
    app.feedURL = feedURL;
    app.company = company;
    return app;
}

// The file URL of an appcast of the corpus.
inline std::string corpusFeedURL(const char* file) {
    return CastwardenKit::URL::fileURL(std::string(CASTWARDEN_CORPUS) + "/" + file).absoluteString;
}

inline bool isSelected(const QAccessible::State& state) {
    return state.selected;
}
inline bool isFocused(const QAccessible::State& state) {
    return state.focused;
}

// Checks that every change of the list's model is told as the model contract says; a broken one stops
// the test.
inline std::unique_ptr<QAbstractItemModelTester> modelTester(QListView& list) {
    return std::make_unique<QAbstractItemModelTester>(list.model(),
                                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// Runs the views' coalesced rebuilds and deletes the item widgets they replaced.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace CastwardenTest
