// UTF-8 conversion at the boundary between the Qt application and the core library.
#pragma once

#include "CastwardenKit/support/Text.h"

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

// Texts of feeds, bundles and the store as the window shows them; what is copied or opened takes
// the text itself. An identifier (a version, URL, file name, bundle id) shows its direction controls
// as marks, so the eye reads its characters in their stored order.
inline QString shownIdentifier(const std::string& text) {
    return toQString(CastwardenKit::Text::withVisibleDirectionControls(text));
}

// A name or title keeps its own direction, without the controls that would force an order.
inline QString shownName(const std::string& text) {
    return toQString(CastwardenKit::Text::withOwnDirection(text));
}

// Set into a sentence, a name or an identifier is isolated, so the sentence keeps its own direction
// whatever the direction of the text.
inline QString isolatedName(const std::string& text) {
    return toQString(CastwardenKit::Text::isolated(text));
}

inline QString isolatedIdentifier(const std::string& text) {
    return toQString(CastwardenKit::Text::isolated(CastwardenKit::Text::withVisibleDirectionControls(text)));
}

} // namespace Castwarden
