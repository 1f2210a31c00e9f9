// Draws a sheet in light and dark and checks that each drawing follows its appearance; with
// CASTWARDEN_GRAB_DIR naming a folder, also writes the PNGs there for a look.
#pragma once

#include "Castwarden/ui/Theme.h"
#include "support/EventLoopTurn.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace CastwardenTest {

// `make` builds the sheet afresh (so colours taken at construction follow the appearance) and may
// start bringing it into the state worth looking at (none when it could not); `ready` says when it
// is there. Fails the running test when the sheet is not made or never gets ready, draws nothing,
// or is not darker in the dark appearance.
inline void grabSheet(const QString& name, const std::function<std::unique_ptr<QWidget>()>& make,
                      const std::function<bool(QWidget&)>& ready = {}) {
    const QString folder = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    const Castwarden::UI::Appearance before = Castwarden::UI::Theme::applicationAppearance();
    struct Restore {
        Castwarden::UI::Appearance appearance;
        ~Restore() { Castwarden::UI::Theme::setApplicationAppearance(appearance); }
    } restore{before};
    QImage light;
    for (const auto appearance : {Castwarden::UI::Appearance::light, Castwarden::UI::Appearance::dark}) {
        Castwarden::UI::Theme::setApplicationAppearance(appearance);
        std::unique_ptr<QWidget> sheet = make();
        QVERIFY2(sheet, qPrintable(name + " could not be made"));
        sheet->show();
        QVERIFY(waitForExposed(sheet.get()));
        if (ready)
            QVERIFY2(waitFor([&] { return ready(*sheet); }), qPrintable(name + " never got ready"));
        // Let what the last change posted (layouts, repaints) run before drawing.
        QVERIFY(CastwardenTest::passPostedEvents());
        const QImage image = sheet->grab().toImage();
        QVERIFY2(!image.isNull() && image.size() == sheet->size() * image.devicePixelRatio(),
                 qPrintable(name + " drew nothing"));
        const bool dark = appearance == Castwarden::UI::Appearance::dark;
        // The sheet's own background, just inside its corner.
        const QColor background = image.pixelColor(2, 2);
        if (dark)
            QVERIFY2(background.lightness() < light.pixelColor(2, 2).lightness(),
                     qPrintable(name + " is not darker in the dark appearance"));
        else
            light = image;
        if (!folder.isEmpty())
            QVERIFY(image.save(QDir(folder).filePath(name + (dark ? "-dark.png" : "-light.png"))));
    }
}

} // namespace CastwardenTest
