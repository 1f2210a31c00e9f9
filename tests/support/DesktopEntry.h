// A desktop entry (or D-Bus service file) read as its groups of keys, as a desktop reads it.
#pragma once

#include <QFile>
#include <QString>

#include <map>

namespace CastwardenTest {

using DesktopGroups = std::map<QString, std::map<QString, QString>>;

// Nothing for a file that cannot be read.
inline DesktopGroups readDesktopEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    DesktopGroups groups;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            group = line.mid(1, line.size() - 2);
        } else {
            const qsizetype equals = line.indexOf('=');
            groups[group][line.left(equals)] = line.mid(equals + 1);
        }
    }
    return groups;
}

} // namespace CastwardenTest
