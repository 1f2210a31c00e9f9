// The symbol registry: each name the views use maps to a Material Icons ligature (Debian's
// fonts-material-design-icons-iconfont), tinted when drawn.
#include "Castwarden/ui/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace Castwarden::UI::Symbols {
namespace {

constexpr auto registry = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"app", "apps"},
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
    {"chevron.down.2", "keyboard_double_arrow_down"},
    {"chevron.left", "chevron_left"},
    {"chevron.right", "chevron_right"},
    {"chevron.right.2", "keyboard_double_arrow_right"},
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
        // The TrueType file first: for the installed family fontconfig may pick the package's WOFF2
        // copy, which takes several times as long to unpack at the first glyph drawn.
        for (const char* path : fontFiles) {
            if (!QFile::exists(QString::fromUtf8(path)))
                continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        return QStringLiteral("Material Icons");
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

namespace {

// The glyph that draws the name: a ligature of the registry, or the question mark for a name it lacks.
std::string_view glyphOf(Symbol symbol) {
    const auto it = std::find_if(registry.begin(), registry.end(),
                                 [&](const auto& entry) { return entry.first == symbol.name(); });
    return it == registry.end() ? unknownGlyph : it->second;
}

QString glyphText(std::string_view glyph) {
    return QString::fromLatin1(glyph.data(), qsizetype(glyph.size()));
}

void drawGlyph(QPainter& painter, const QRectF& rect, std::string_view glyph, const QColor& tint) {
    QFont font(fontFamily());
    font.setPixelSize(std::max(1, int(rect.height() + 0.5)));
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(rect, Qt::AlignCenter, glyphText(glyph));
    painter.restore();
}

// One image per glyph, size, colour and scale, so a view drawn again (a new release, a repaint) takes
// the images it drew before. A new appearance brings new colours and so new keys; the old ones go when
// the cache is full, which only a program drawing unbounded numbers of colours ever reaches.
struct ImageKey {
    std::string_view glyph; // the registry's own text, alive for the program's life
    int size = 0;
    quint64 color = 0;
    double devicePixelRatio = 1.0;
    auto operator<=>(const ImageKey&) const = default;
};

struct IconKey {
    std::string_view glyph;
    int size = 0;
    quint64 color = 0;
    quint64 checkedColor = 0;
    auto operator<=>(const IconKey&) const = default;
};

constexpr std::size_t cacheLimit = 2048;

template <typename Key, typename Value, typename Make>
const Value& cached(std::map<Key, Value>& cache, const Key& key, Make make) {
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    if (cache.size() >= cacheLimit)
        cache.clear();
    return cache.emplace(key, make()).first->second;
}

// Images and icons are GUI-thread objects, and so are their caches.
std::map<ImageKey, QPixmap>& imageCache() {
    static std::map<ImageKey, QPixmap> cache;
    return cache;
}

std::map<IconKey, QIcon>& iconCache() {
    static std::map<IconKey, QIcon> cache;
    return cache;
}

const QPixmap& glyphImage(std::string_view glyph, int size, const QColor& tint, double devicePixelRatio) {
    const ImageKey key{glyph, size, tint.rgba64(), devicePixelRatio};
    return cached(imageCache(), key, [&] {
        QPixmap image(int(size * devicePixelRatio + 0.5), int(size * devicePixelRatio + 0.5));
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawGlyph(painter, QRectF(0, 0, size, size), glyph, tint);
        return image;
    });
}

// An icon that draws its images when they are first asked for, at the size and scale asked, rather
// than every mode and scale it might be shown in when it is made: a window's icons are mostly shown
// at one scale and enabled. Its images are the cache's; a disabled icon is drawn dimmed, a selected
// one as the style makes selected icons, a checked one in its own colour where it has one.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(std::string_view glyph, QColor tint, int size, std::optional<QColor> checkedTint)
        : m_glyph(glyph), m_tint(tint), m_size(size), m_checkedTint(checkedTint) {}

    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("castwarden-glyph"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), m_size});
        return {side, side};
    }

    // `size` in device pixels, as an icon asks its engine: up to twice the icon's own size, which is
    // the image a sharp screen takes.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const int side = std::max(1, std::min({size.width(), size.height(), 2 * m_size}));
        QColor tint = state == QIcon::On && m_checkedTint ? *m_checkedTint : m_tint;
        if (mode == QIcon::Disabled)
            tint.setAlphaF(float(tint.alphaF() * disabledOpacity));
        // The icon's own size at a whole scale is the cached image a painted symbol uses too.
        const QPixmap& image = side % m_size == 0 ? glyphImage(m_glyph, m_size, tint, double(side / m_size))
                                                  : glyphImage(m_glyph, side, tint, 1.0);
        if (mode != QIcon::Selected)
            return image;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style() ? QApplication::style()->generatedIconPixmap(mode, image, &option) : image;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    static constexpr double disabledOpacity = 0.35;

    std::string_view m_glyph;
    QColor m_tint;
    int m_size;
    std::optional<QColor> m_checkedTint;
};

QIcon glyphIcon(Symbol symbol, const QColor& tint, int size, std::optional<QColor> checkedTint) {
    const std::string_view glyph = glyphOf(symbol);
    const IconKey key{glyph, size, tint.rgba64(), checkedTint ? quint64(checkedTint->rgba64()) : quint64(0)};
    return cached(iconCache(), key, [&] { return QIcon(new GlyphIconEngine(glyph, tint, size, checkedTint)); });
}

} // namespace

QString glyphName(Symbol symbol) {
    const std::string_view glyph = glyphOf(symbol);
    return glyph == unknownGlyph ? QString() : glyphText(glyph);
}

void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint) {
    const std::string_view glyph = glyphOf(symbol);
    const QTransform& transform = painter.worldTransform();
    QPaintDevice* device = painter.device();
    // Scaled or rotated painting would blur an image made for whole pixels: draw the glyph itself.
    if (!device || transform.type() > QTransform::TxTranslate) {
        drawGlyph(painter, rect, glyph, tint);
        return;
    }
    const double ratio = device->devicePixelRatioF();
    const int size = std::max(1, int(rect.height() + 0.5));
    // Centred as the glyph would be, on a whole device pixel so the image stays sharp.
    const QPointF origin =
        rect.center() - QPointF(size / 2.0, size / 2.0) + QPointF(transform.dx(), transform.dy());
    const QPointF snapped(std::round(origin.x() * ratio) / ratio, std::round(origin.y() * ratio) / ratio);
    painter.drawPixmap(snapped - QPointF(transform.dx(), transform.dy()),
                       glyphImage(glyph, size, tint, ratio));
}

QPixmap pixmap(Symbol symbol, int size, const QColor& tint, double devicePixelRatio) {
    return glyphImage(glyphOf(symbol), size, tint, devicePixelRatio);
}

QIcon icon(Symbol symbol, const QColor& tint, int size) {
    return glyphIcon(symbol, tint, size, std::nullopt);
}

QIcon icon(Symbol symbol, const QColor& tint, int size, const QColor& checkedTint) {
    return glyphIcon(symbol, tint, size, checkedTint);
}

} // namespace Castwarden::UI::Symbols
