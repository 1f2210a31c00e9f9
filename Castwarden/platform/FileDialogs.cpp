// The desktop's file chooser through Qt's file dialog.
#include "Castwarden/platform/FileDialogs.h"

#include <QFileDialog>

namespace Castwarden::FileDialogs {

// Cancelling leaves the chosen URL empty and invalid, which gives none; a URL that is not a local
// file is refused too, so callers only ever get a local path.
std::optional<QUrl> chooseLocalAppcast(QWidget* parent) {
    const QUrl chosen = QFileDialog::getOpenFileUrl(
        parent, QStringLiteral("Choose a local Sparkle appcast.xml file to preview with live hot-reload"),
        QUrl(), QStringLiteral("XML files (*.xml)"));
    if (!chosen.isValid() || !chosen.isLocalFile())
        return std::nullopt;
    return chosen;
}

} // namespace Castwarden::FileDialogs
