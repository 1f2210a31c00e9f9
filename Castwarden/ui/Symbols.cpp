// The symbol registry: each name the views use maps to a Material Icons ligature (Debian's
// fonts-material-design-icons-iconfont), tinted when drawn.
#include "Castwarden/ui/Symbols.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace Castwarden::ui::Symbols {
namespace {

constexpr auto registry = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"app", "crop_square"},
    {"app.dashed", "crop_free"},
    {"arrow.clockwise", "refresh"},
    {"arrow.down.circle", "arrow_circle_down"},
    {"arrow.triangle.2.circlepath", "sync"},
    {"bolt.circle.fill", "offline_bolt"},
    {"bolt.fill", "bolt"},
    {"checkmark", "check"},
    {"checkmark.circle.fill", "check_circle"},
    {"checkmark.seal.fill", "verified"},
    {"checkmark.shield", "verified_user"},
    {"checkmark.square.fill", "check_box"},
    {"chevron.left", "chevron_left"},
    {"chevron.right", "chevron_right"},
    {"circle", "radio_button_unchecked"},
    {"doc.badge.arrow.up", "upload_file"},
    {"doc.badge.gearshape", "file_open"},
    {"doc.on.doc", "content_copy"},
    {"doc.text.magnifyingglass", "find_in_page"},
    {"exclamationmark.octagon.fill", "report"},
    {"exclamationmark.shield.fill", "gpp_maybe"},
    {"exclamationmark.triangle", "warning_amber"},
    {"exclamationmark.triangle.fill", "warning"},
    {"folder", "folder"},
    {"folder.badge.plus", "create_new_folder"},
    {"gearshape", "settings"},
    {"globe", "public"},
    {"info.circle", "info"},
    {"largecircle.fill.circle", "radio_button_checked"},
    {"laptopcomputer", "laptop_mac"},
    {"lightbulb.fill", "lightbulb"},
    {"link", "link"},
    {"lock.open.fill", "lock_open"},
    {"lock.shield.fill", "security"},
    {"lock.trianglebadge.exclamationmark", "no_encryption"},
    {"macwindow", "web_asset"},
    {"macwindow.badge.plus", "add_to_queue"},
    {"magnifyingglass", "search"},
    {"minus.circle.fill", "remove_circle"},
    {"network.badge.shield.half.filled", "vpn_lock"},
    {"network.slash", "cloud_off"},
    {"pencil", "edit"},
    {"plus", "add"},
    {"plus.circle.fill", "add_circle"},
    {"questionmark.circle", "help_outline"},
    {"safari", "explore"},
    {"shippingbox", "inventory_2"},
    {"sidebar.left", "view_sidebar"},
    {"sidebar.right", "view_sidebar"},
    {"sparkles", "auto_awesome"},
    {"sparkles.rectangle.stack", "auto_awesome_motion"},
    {"square", "check_box_outline_blank"},
    {"square.and.arrow.down", "download"},
    {"square.grid.2x2", "grid_view"},
    {"star", "star_outline"},
    {"star.fill", "star"},
    {"tag.fill", "sell"},
    {"terminal", "terminal"},
    {"text.badge.plus", "post_add"},
    {"text.bubble", "chat"},
    {"trash", "delete"},
    {"xmark", "close"},
    {"xmark.circle.fill", "cancel"},
    {"xmark.octagon.fill", "dangerous"},
    {"xmark.seal.fill", "gpp_bad"},
    {"arrow.up.right.square", "open_in_new"},
    {"clock", "schedule"},
});

constexpr std::string_view unknownGlyph = "help_center";

const char* const fontFiles[] = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
};

} // namespace

QString fontFamily() {
    static const QString family = [] {
        const QString installed = QStringLiteral("Material Icons");
        if (QFontDatabase::families().contains(installed))
            return installed;
        for (const char* path : fontFiles) {
            if (!QFile::exists(QString::fromUtf8(path)))
                continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        return installed;
    }();
    return family;
}

bool isKnown(Symbol symbol) {
    return !glyphName(symbol).isEmpty();
}

std::vector<std::string_view> knownNames() {
    std::vector<std::string_view> names;
    for (const auto& [name, glyph] : registry)
        names.push_back(name);
    return names;
}

QString glyphName(Symbol symbol) {
    const auto it = std::find_if(registry.begin(), registry.end(),
                                 [&](const auto& entry) { return entry.first == symbol.name(); });
    if (it == registry.end())
        return {};
    return QString::fromLatin1(it->second.data(), qsizetype(it->second.size()));
}

void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint) {
    QString glyph = glyphName(symbol);
    if (glyph.isEmpty())
        glyph = QString::fromLatin1(unknownGlyph.data(), qsizetype(unknownGlyph.size()));
    QFont font(fontFamily());
    font.setPixelSize(std::max(1, int(rect.height() + 0.5)));
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(rect, Qt::AlignCenter, glyph);
    painter.restore();
}

QPixmap pixmap(Symbol symbol, int size, const QColor& tint, double devicePixelRatio) {
    QPixmap image(int(size * devicePixelRatio + 0.5), int(size * devicePixelRatio + 0.5));
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, size, size), symbol, tint);
    return image;
}

QIcon icon(Symbol symbol, const QColor& tint, int size) {
    QIcon result;
    result.addPixmap(pixmap(symbol, size, tint, 1.0));
    result.addPixmap(pixmap(symbol, size, tint, 2.0));
    QColor disabled = tint;
    disabled.setAlphaF(float(tint.alphaF() * 0.35));
    result.addPixmap(pixmap(symbol, size, disabled, 1.0), QIcon::Disabled);
    result.addPixmap(pixmap(symbol, size, disabled, 2.0), QIcon::Disabled);
    return result;
}

} // namespace Castwarden::ui::Symbols
