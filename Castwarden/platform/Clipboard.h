// The system clipboard as plain text: what the report copies write and tests read back.
#pragma once

#include <QString>

namespace Castwarden::Clipboard {

// Clears the clipboard, then puts `text` on it as its only (plain-text) content. Needs a
// QGuiApplication; the write is not checked, as the platform gives no reliable answer.
void setPlainText(const QString& text);

// The clipboard's plain text; empty when it holds none.
QString plainText();

} // namespace Castwarden::Clipboard
