// Plain-text clipboard access over QClipboard.
#include "Castwarden/platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Castwarden::Clipboard {

void setPlainText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    // Clearing first drops any richer formats an earlier owner left, so pasting gives exactly this text.
    clipboard->clear(QClipboard::Clipboard);
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

QString plainText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return {};
    return clipboard->text(QClipboard::Clipboard);
}

} // namespace Castwarden::Clipboard
