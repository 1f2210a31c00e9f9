// Writes PNG grabs of a sheet in light and dark when CASTWARDEN_GRAB_DIR names a folder; does
// nothing otherwise. For looking at the sheets, never for comparing pixels.
#pragma once

#include "Castwarden/ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace CastwardenTest {

// `make` builds the sheet afresh (so colours taken at construction follow the appearance) and may
// bring it into the state worth looking at before the grab.
inline void grabSheet(const QString& name, const std::function<std::unique_ptr<QWidget>()>& make) {
    const QString folder = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const Castwarden::ui::Appearance before = Castwarden::ui::Theme::applicationAppearance();
    for (const auto appearance : {Castwarden::ui::Appearance::light, Castwarden::ui::Appearance::dark}) {
        Castwarden::ui::Theme::setApplicationAppearance(appearance);
        std::unique_ptr<QWidget> sheet = make();
        sheet->show();
        QTest::qWait(50);
        const QString suffix = appearance == Castwarden::ui::Appearance::dark ? "dark" : "light";
        sheet->grab().save(QDir(folder).filePath(name + "-" + suffix + ".png"));
    }
    Castwarden::ui::Theme::setApplicationAppearance(before);
}

} // namespace CastwardenTest
