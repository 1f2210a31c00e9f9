// The desktop's file chooser for the files the window opens.
#pragma once

#include <QUrl>

#include <optional>

class QWidget;

namespace Castwarden::FileDialogs {

// Asks for a local appcast (XML) file to open as a draft; none when the user cancels.
std::optional<QUrl> chooseLocalAppcast(QWidget* parent);

} // namespace Castwarden::FileDialogs
