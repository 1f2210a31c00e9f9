// UTF-8 conversion at the boundary between the Qt application and the core library.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace Castwarden {

inline QString toQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace Castwarden
