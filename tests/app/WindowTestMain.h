// The entry of the tests that drive the whole window on a real X server: the program's names, the
// light appearance and the theme, with the notes engine prepared before the application object.
#pragma once

#include "Castwarden/shared/ReleaseNotesEngine.h"
#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QTest>

namespace CastwardenTest {

template <class Test> int runWindowTest(int argc, char** argv) {
    qputenv("CASTWARDEN_APPEARANCE", "light");
    Castwarden::prepareReleaseNotesEngine();
    QApplication::setOrganizationName(QStringLiteral("Castwarden"));
    QApplication::setApplicationName(QStringLiteral("Castwarden"));
    QApplication application(argc, argv);
    Castwarden::UI::Theme::install(application);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace CastwardenTest
