// The symbol registry: each name the views use maps to a Material Icons ligature (Debian's
// fonts-material-design-icons-iconfont) and to a drawing of our own for when that font is missing or
// is no icon font, tinted when drawn.
#include "Castwarden/ui/Symbols.h"

#include "Castwarden/ui/SymbolSketch.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace Castwarden::UI::Symbols {
namespace {

using S = SymbolSketch;
using P = QPointF;
using R = QRectF;

// What each name draws: a ligature of the icon font, and our own drawing for when the font cannot
// draw it. Drawings share the shapes of SymbolSketch; a filled shape has its mark cut out of it.
struct Entry {
    std::string_view name;
    std::string_view glyph;
    void (*draw)(S&);
};

// The ring and disc most round symbols are made of.
void ring(S& s) {
    s.stroke(S::circle(P(12, 12), 9));
}
void disc(S& s) {
    s.fill(S::circle(P(12, 12), 10));
}
// A small filled round badge at the lower right, with room cut around it.
void badge(S& s, const S::Mark& mark) {
    s.cutArea(S::circle(P(18, 18), 6.5));
    s.fill(S::circle(P(18, 18), 5));
    s.cut(mark);
}
void globe(S& s, P centre, double radius) {
    s.stroke(S::circle(centre, radius));
    QPainterPath meridian;
    meridian.addEllipse(centre, radius * 0.45, radius);
    s.stroke(meridian);
    s.stroke(S::lines({centre - P(radius, 0), centre + P(radius, 0)}));
}
void window(S& s, const R& frame) {
    s.stroke(S::box(frame, 2));
    s.stroke(S::lines({P(frame.left(), frame.top() + 4.5), P(frame.right(), frame.top() + 4.5)}));
}
void lock(S& s, const R& body) {
    s.fill(S::box(body, 1.5));
    const double inset = body.width() * 0.22;
    QPainterPath shackle;
    shackle.moveTo(body.left() + inset, body.top());
    shackle.lineTo(body.left() + inset, body.top() - body.height() * 0.25);
    shackle.arcTo(R(body.left() + inset, body.top() - body.height() * 0.25 - (body.width() - 2 * inset) / 2,
                    body.width() - 2 * inset, body.width() - 2 * inset),
                  180, -180);
    shackle.lineTo(body.right() - inset, body.top());
    s.stroke(shackle);
}

constexpr auto registry = std::to_array<Entry>({
    {"app", "apps", [](S& s) { s.stroke(S::box(R(4, 4, 16, 16), 4.5)); }},
    {"app.dashed", "crop_free", [](S& s) { s.dashed(S::box(R(4, 4, 16, 16), 4.5)); }},
    {"arrow.clockwise", "refresh", [](S& s) { s.draw(S::arrowArc(P(12, 12), 7.5, 150, -290)); }},
    {"arrow.down.circle", "arrow_circle_down",
     [](S& s) {
         ring(s);
         s.draw(S::arrow(P(12, 7), P(12, 17)));
     }},
    {"arrow.triangle.2.circlepath", "sync",
     [](S& s) {
         s.draw(S::arrowArc(P(12, 12), 7.5, 190, -150));
         s.draw(S::arrowArc(P(12, 12), 7.5, 10, -150));
     }},
    {"bolt.circle.fill", "offline_bolt",
     [](S& s) {
         disc(s);
         s.cutArea(S::bolt(R(8, 5, 8, 14)));
     }},
    {"bolt.fill", "bolt", [](S& s) { s.fill(S::bolt(R(5, 2, 14, 20))); }},
    {"checkmark", "check", [](S& s) { s.draw(S::check(R(5, 6, 14, 12))); }},
    {"checkmark.circle.fill", "check_circle",
     [](S& s) {
         disc(s);
         s.cut(S::check(R(7.5, 8.5, 9, 7)));
     }},
    {"checkmark.seal.fill", "verified",
     [](S& s) {
         s.fill(S::star(P(12, 12), 10.5, 8.5, 12));
         s.cut(S::check(R(8, 9, 8, 6.5)));
     }},
    {"checkmark.shield", "verified_user",
     [](S& s) {
         s.stroke(S::shield(R(4.5, 2.5, 15, 19)));
         s.draw(S::check(R(8.5, 9, 7, 5.5)));
     }},
    {"checkmark.square.fill", "check_box",
     [](S& s) {
         s.fill(S::box(R(3, 3, 18, 18), 3));
         s.cut(S::check(R(7, 8, 10, 8)));
     }},
    {"chevron.down.2", "keyboard_double_arrow_down",
     [](S& s) {
         s.draw(S::chevron(P(12, 11), 5, 90));
         s.draw(S::chevron(P(12, 18), 5, 90));
     }},
    {"chevron.left", "chevron_left", [](S& s) { s.draw(S::chevron(P(9, 12), 6, 180)); }},
    {"chevron.right", "chevron_right", [](S& s) { s.draw(S::chevron(P(15, 12), 6, 0)); }},
    {"chevron.right.2", "keyboard_double_arrow_right",
     [](S& s) {
         s.draw(S::chevron(P(11, 12), 5, 0));
         s.draw(S::chevron(P(18, 12), 5, 0));
     }},
    {"circle", "radio_button_unchecked", ring},
    {"doc.badge.arrow.up", "upload_file",
     [](S& s) {
         s.stroke(S::page(R(5, 2.5, 14, 19)));
         s.draw(S::arrow(P(12, 18), P(12, 10.5)));
     }},
    {"doc.badge.gearshape", "file_open",
     [](S& s) {
         s.stroke(S::page(R(4, 2.5, 13, 18)));
         badge(s, {{}, S::circle(P(18, 18), 1.8)});
     }},
    {"doc.on.doc", "content_copy",
     [](S& s) {
         s.stroke(S::box(R(8.5, 2.5, 12, 15), 1.5));
         s.cutArea(S::box(R(2.5, 6.5, 12, 15), 1.5));
         s.stroke(S::box(R(3.5, 7.5, 10, 13), 1.5));
     }},
    {"doc.text.magnifyingglass", "find_in_page",
     [](S& s) {
         s.stroke(S::page(R(4.5, 2.5, 15, 19)));
         s.cutArea(S::circle(P(12, 14), 4.5));
         s.stroke(S::circle(P(11.5, 13.5), 3));
         s.stroke(S::lines({P(13.8, 15.8), P(16.5, 18.5)}));
     }},
    {"exclamationmark.octagon.fill", "report",
     [](S& s) {
         s.fill(S::regular(P(12, 12), 10.5, 8, 22.5));
         s.cut(S::exclamation(R(10, 6.5, 4, 11)));
     }},
    {"exclamationmark.shield.fill", "gpp_maybe",
     [](S& s) {
         s.fill(S::shield(R(3.5, 2, 17, 20.5)));
         s.cut(S::exclamation(R(10, 6.5, 4, 10.5)));
     }},
    {"exclamationmark.triangle", "warning_amber",
     [](S& s) {
         s.stroke(S::polygon({P(12, 3), P(21.5, 20), P(2.5, 20)}));
         s.draw(S::exclamation(R(10, 9, 4, 8)));
     }},
    {"exclamationmark.triangle.fill", "warning",
     [](S& s) {
         s.fill(S::polygon({P(12, 2), P(22.5, 21), P(1.5, 21)}));
         s.cut(S::exclamation(R(10, 9, 4, 9)));
     }},
    {"folder", "folder", [](S& s) { s.stroke(S::folder(R(3, 5, 18, 14))); }},
    {"folder.badge.plus", "create_new_folder",
     [](S& s) {
         s.stroke(S::folder(R(2.5, 4, 16, 13)));
         badge(s, S::plus(R(15.5, 15.5, 5, 5)));
     }},
    {"gearshape", "settings",
     [](S& s) {
         s.fill(S::gear(P(12, 12), 10.5, 7.5, 8));
         s.cutArea(S::circle(P(12, 12), 3.2));
     }},
    {"globe", "public", [](S& s) { globe(s, P(12, 12), 9); }},
    {"info.circle", "info",
     [](S& s) {
         ring(s);
         s.draw(S::info(R(10, 6.5, 4, 10.5)));
     }},
    {"largecircle.fill.circle", "radio_button_checked",
     [](S& s) {
         ring(s);
         s.fill(S::circle(P(12, 12), 4.5));
     }},
    {"laptopcomputer", "laptop_mac",
     [](S& s) {
         s.stroke(S::box(R(5, 5, 14, 10), 1.5));
         s.stroke(S::lines({P(2, 19), P(22, 19)}));
     }},
    {"lightbulb.fill", "lightbulb",
     [](S& s) {
         s.fill(S::circle(P(12, 9.5), 6.5));
         s.fill(S::box(R(9, 13, 6, 4.5), 1));
         s.stroke(S::lines({P(9.5, 20.5), P(14.5, 20.5)}));
     }},
    {"link", "link",
     [](S& s) {
         QTransform turn;
         turn.translate(12, 12).rotate(-45).translate(-12, -12);
         s.stroke(turn.map(S::box(R(3, 9, 11, 6), 3)));
         s.stroke(turn.map(S::box(R(10, 9, 11, 6), 3)));
     }},
    {"lock.open.fill", "lock_open",
     [](S& s) {
         s.fill(S::box(R(5, 11, 14, 10), 1.5));
         QPainterPath shackle = S::lines({P(8, 11), P(8, 7)});
         shackle.arcTo(R(8, 3, 8, 8), 180, -180);
         s.stroke(shackle);
     }},
    {"lock.shield.fill", "security",
     [](S& s) {
         s.fill(S::shield(R(3.5, 2, 17, 20.5)));
         s.cutArea(S::circle(P(12, 10), 2.2));
         s.cutArea(S::box(R(11, 10.5, 2, 6), 0.8));
     }},
    {"lock.trianglebadge.exclamationmark", "no_encryption",
     [](S& s) {
         lock(s, R(3, 9, 11, 9));
         s.cutArea(S::polygon({P(17, 9.5), P(24.5, 23), P(9.5, 23)}));
         s.fill(S::polygon({P(17, 12), P(22.5, 22), P(11.5, 22)}));
         s.cut(S::exclamation(R(16, 14.5, 2, 5.5)));
     }},
    {"macwindow", "web_asset", [](S& s) { window(s, R(3, 4, 18, 16)); }},
    {"macwindow.badge.plus", "add_to_queue",
     [](S& s) {
         window(s, R(2.5, 3, 16, 14));
         badge(s, S::plus(R(15.5, 15.5, 5, 5)));
     }},
    {"magnifyingglass", "search",
     [](S& s) {
         s.stroke(S::circle(P(10, 10), 6));
         s.stroke(S::lines({P(14.5, 14.5), P(20.5, 20.5)}));
     }},
    {"minus.circle.fill", "remove_circle",
     [](S& s) {
         disc(s);
         s.cut(S::minus(R(7, 11, 10, 2)));
     }},
    {"network.badge.shield.half.filled", "vpn_lock",
     [](S& s) {
         globe(s, P(10, 12), 7.5);
         s.cutArea(S::shield(R(13, 11, 10, 12.5)));
         s.fill(S::shield(R(14.5, 12.5, 7, 9)));
     }},
    {"network.slash", "cloud_off",
     [](S& s) {
         globe(s, P(12, 12), 9);
         s.cut(S::lines({P(2, 5), P(19, 22)}));
         s.cut(S::lines({P(5, 2), P(22, 19)}));
         s.stroke(S::lines({P(3.5, 3.5), P(20.5, 20.5)}));
     }},
    {"pencil", "edit",
     [](S& s) {
         s.stroke(S::polygon({P(4, 20), P(5, 15.5), P(15.5, 5), P(19, 8.5), P(8.5, 19)}));
         s.stroke(S::lines({P(13, 7.5), P(16.5, 11)}));
     }},
    {"plus", "add", [](S& s) { s.draw(S::plus(R(5, 5, 14, 14))); }},
    {"plus.circle.fill", "add_circle",
     [](S& s) {
         disc(s);
         s.cut(S::plus(R(7, 7, 10, 10)));
     }},
    {"questionmark.circle", "help_outline",
     [](S& s) {
         ring(s);
         s.draw(S::question(R(9, 6.5, 6, 11)));
     }},
    {"safari", "explore",
     [](S& s) {
         ring(s);
         s.fill(S::polygon({P(16, 8), P(13.2, 13.2), P(8, 16), P(10.8, 10.8)}));
     }},
    {"shippingbox", "inventory_2",
     [](S& s) {
         s.stroke(S::polygon({P(12, 3), P(20.5, 7.5), P(20.5, 16.5), P(12, 21), P(3.5, 16.5), P(3.5, 7.5)}));
         s.stroke(S::lines({P(3.5, 7.5), P(12, 12), P(20.5, 7.5)}));
         s.stroke(S::lines({P(12, 12), P(12, 21)}));
     }},
    {"sidebar.left", "view_sidebar",
     [](S& s) {
         s.stroke(S::box(R(3, 4, 18, 16), 2));
         s.stroke(S::lines({P(9, 4), P(9, 20)}));
     }},
    {"sidebar.right", "view_sidebar",
     [](S& s) {
         s.stroke(S::box(R(3, 4, 18, 16), 2));
         s.stroke(S::lines({P(15, 4), P(15, 20)}));
     }},
    {"sparkles", "auto_awesome",
     [](S& s) {
         s.fill(S::star(P(10, 14), 9, 2.6, 4));
         s.fill(S::star(P(18.5, 5.5), 4.5, 1.4, 4));
     }},
    {"sparkles.rectangle.stack", "auto_awesome_motion",
     [](S& s) {
         s.stroke(S::box(R(3, 9, 13, 12), 1.5));
         s.stroke(S::lines({P(6, 6), P(17, 6), P(19, 8), P(19, 16)}));
         s.fill(S::star(P(19.5, 3.5), 3.5, 1, 4));
     }},
    {"square", "check_box_outline_blank", [](S& s) { s.stroke(S::box(R(4, 4, 16, 16), 2.5)); }},
    {"square.and.arrow.down", "download",
     [](S& s) {
         s.stroke(S::lines({P(4, 14), P(4, 20), P(20, 20), P(20, 14)}));
         s.draw(S::arrow(P(12, 3), P(12, 15.5)));
     }},
    {"square.grid.2x2", "grid_view",
     [](S& s) {
         for (const P corner : {P(3.5, 3.5), P(13.5, 3.5), P(3.5, 13.5), P(13.5, 13.5)})
             s.stroke(S::box(R(corner, QSizeF(7, 7)), 1.5));
     }},
    {"star", "star_outline", [](S& s) { s.stroke(S::star(P(12, 12.5), 10, 4.2, 5)); }},
    {"star.fill", "star", [](S& s) { s.fill(S::star(P(12, 12.5), 10.5, 4.4, 5)); }},
    {"tag.fill", "sell",
     [](S& s) {
         s.fill(S::polygon({P(2.5, 2.5), P(11, 2.5), P(21.5, 13), P(13, 21.5), P(2.5, 11)}));
         s.cutArea(S::circle(P(7, 7), 1.8));
     }},
    {"terminal", "terminal",
     [](S& s) {
         s.stroke(S::box(R(2.5, 4, 19, 16), 2));
         s.draw(S::chevron(P(9.5, 12), 3, 0));
         s.stroke(S::lines({P(12, 15.5), P(17, 15.5)}));
     }},
    {"text.badge.plus", "post_add",
     [](S& s) {
         for (const double y : {5.0, 10.0})
             s.stroke(S::lines({P(3, y), P(16, y)}));
         s.stroke(S::lines({P(3, 15), P(9, 15)}));
         s.draw(S::plus(R(12, 12, 9, 9)));
     }},
    {"text.bubble", "chat",
     [](S& s) {
         s.fill(S::box(R(2.5, 3, 19, 14), 3));
         s.fill(S::polygon({P(6, 15), P(6, 21.5), P(12.5, 15)}));
         s.cut(S::lines({P(7, 8), P(17, 8)}));
         s.cut(S::lines({P(7, 12), P(14, 12)}));
     }},
    {"trash", "delete",
     [](S& s) {
         s.stroke(S::lines({P(4, 6), P(20, 6)}));
         s.stroke(S::lines({P(9, 6), P(9, 3.5), P(15, 3.5), P(15, 6)}));
         s.stroke(S::polygon({P(6, 6), P(7, 21), P(17, 21), P(18, 6)}));
         s.stroke(S::lines({P(10, 10), P(10, 17)}));
         s.stroke(S::lines({P(14, 10), P(14, 17)}));
     }},
    {"xmark", "close", [](S& s) { s.draw(S::cross(R(6, 6, 12, 12))); }},
    {"xmark.circle.fill", "cancel",
     [](S& s) {
         disc(s);
         s.cut(S::cross(R(8, 8, 8, 8)));
     }},
    {"xmark.octagon.fill", "dangerous",
     [](S& s) {
         s.fill(S::regular(P(12, 12), 10.5, 8, 22.5));
         s.cut(S::cross(R(8.5, 8.5, 7, 7)));
     }},
    {"xmark.seal.fill", "gpp_bad",
     [](S& s) {
         s.fill(S::shield(R(3.5, 2, 17, 20.5)));
         s.cut(S::cross(R(9, 8.5, 6, 6)));
     }},
    {"arrow.up.right.square", "open_in_new",
     [](S& s) {
         s.stroke(S::box(R(3.5, 5.5, 15, 15), 2));
         s.cutArea(S::box(R(11, 1, 12, 12), 0));
         s.stroke(S::lines({P(13, 4), P(20, 4), P(20, 11)}));
         s.stroke(S::lines({P(20, 4), P(11, 13)}));
     }},
    {"clock", "schedule",
     [](S& s) {
         ring(s);
         s.stroke(S::lines({P(12, 7), P(12, 12), P(15.5, 14.5)}));
     }},
});

// A name the registry lacks: a question mark in a box, never a blank.
constexpr Entry unknownEntry{"", "help_center", [](S& s) {
                                 s.stroke(S::box(R(3.5, 3.5, 17, 17), 3));
                                 s.draw(S::question(R(9.5, 6.5, 5, 11)));
                             }};

// Where the icon font is read from: the TrueType file first, since for the installed family
// fontconfig may pick the package's WOFF2 copy, which takes several times as long to unpack at the
// first glyph drawn.
const char* const installedFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr const char* fontFamilyName = "Material Icons";

// The font the glyphs are drawn with, or why there is none.
struct FontState {
    QString family = QString::fromLatin1(fontFamilyName);
    bool usable = false;
};

// True when the family draws `ligature` as one glyph: a font that lacks it, or a family that is not
// there (Qt then takes another), shapes it into one glyph per letter.
bool drawsAsOneGlyph(const QString& family, std::string_view ligature) {
    QTextLayout layout(QString::fromLatin1(ligature.data(), qsizetype(ligature.size())), QFont(family));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    return glyphs == 1;
}

// The files to read; with `systemFamily`, the installed family through fontconfig as a last resort.
struct FontSource {
    QStringList files{QString::fromLatin1(installedFontFile)};
    bool systemFamily = true;
};

FontSource& fontSource() {
    static FontSource source;
    return source;
}

FontState loadFont(const FontSource& source) {
    const std::string_view probe = registry.front().glyph;
    // The system's fonts first: a family registered after ours would take the name back, and with it
    // fontconfig's WOFF2 copy.
    QFontDatabase::families();
    QString problem;
    for (const QString& file : source.files) {
        if (!QFile::exists(file)) {
            problem = QStringLiteral("the symbol font %1 is missing (fonts-material-design-icons-iconfont "
                                     "installs it)")
                          .arg(file);
            continue;
        }
        const QStringList families =
            QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file));
        if (families.isEmpty()) {
            problem = QStringLiteral("the symbol font %1 cannot be read as a font").arg(file);
        } else if (!drawsAsOneGlyph(families.first(), probe)) {
            problem = QStringLiteral("the symbol font %1 is %2, not the %3 font")
                          .arg(file, families.first(), QString::fromLatin1(fontFamilyName));
        } else {
            return {families.first(), true};
        }
    }
    const QString family = QString::fromLatin1(fontFamilyName);
    if (source.systemFamily && drawsAsOneGlyph(family, probe))
        return {family, true};
    if (problem.isEmpty())
        problem = QStringLiteral("no %1 font is installed (fonts-material-design-icons-iconfont installs it)")
                      .arg(family);
    // Said once, when the first symbol is drawn; every symbol is drawn all the same.
    qWarning().noquote()
        << QStringLiteral("castwarden-app: %1; the window draws its own symbols instead.").arg(problem);
    return {};
}

std::optional<FontState>& loadedFont() {
    static std::optional<FontState> state;
    return state;
}

const FontState& font() {
    std::optional<FontState>& state = loadedFont();
    if (!state)
        state = loadFont(fontSource());
    return *state;
}

// The entry that draws the name: the registry's, or the question mark for a name it lacks.
const Entry& entryOf(Symbol symbol) {
    const auto it = std::find_if(registry.begin(), registry.end(),
                                 [&](const Entry& entry) { return entry.name == symbol.name(); });
    return it == registry.end() ? unknownEntry : *it;
}

QString glyphText(std::string_view glyph) {
    return QString::fromLatin1(glyph.data(), qsizetype(glyph.size()));
}

// The symbol font as raw fonts, one per pixel size, each the first with its size changed, and the
// glyph each ligature shapes into. A QFont per size would have fontconfig match the family anew for
// every size, and the ligature shaped for every image: most of what a symbol's first drawing costs.
struct GlyphFonts {
    std::optional<QRawFont> base;
    std::map<int, QRawFont> sized;
    std::map<std::string_view, quint32> glyphs; // the registry's own texts, alive for the program's life
};

GlyphFonts& glyphFonts() {
    static GlyphFonts fonts;
    return fonts;
}

const QRawFont& rawFontAt(int pixelSize) {
    GlyphFonts& fonts = glyphFonts();
    if (const auto it = fonts.sized.find(pixelSize); it != fonts.sized.end())
        return it->second;
    // From the font the family was checked with, which Qt keeps loaded: another size or strategy
    // would be another font for fontconfig to match, in the first frame.
    if (!fonts.base)
        fonts.base = QRawFont::fromFont(QFont(font().family));
    QRawFont sized = *fonts.base;
    if (sized.pixelSize() != pixelSize)
        sized.setPixelSize(pixelSize);
    return fonts.sized.emplace(pixelSize, sized).first->second;
}

quint32 glyphIndexOf(std::string_view glyph) {
    GlyphFonts& fonts = glyphFonts();
    if (const auto it = fonts.glyphs.find(glyph); it != fonts.glyphs.end())
        return it->second;
    QTextLayout layout(glyphText(glyph), QFont(font().family));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    quint32 index = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        if (!run.glyphIndexes().isEmpty()) {
            index = run.glyphIndexes().front();
            break;
        }
    fonts.glyphs.emplace(glyph, index);
    return index;
}

// Draws the ligature's glyph where QPainter::drawText(rect, Qt::AlignCenter, ligature) puts it: its
// advance centred across, its line (ascent and descent) centred down.
void drawGlyph(QPainter& painter, const QRectF& rect, std::string_view glyph, const QColor& tint) {
    const QRawFont& raw = rawFontAt(std::max(1, int(rect.height() + 0.5)));
    const quint32 index = glyphIndexOf(glyph);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{index});
    const qreal advance = advances.isEmpty() ? 0 : advances.front().x();
    const QPointF baseline(rect.x() + (rect.width() - advance) / 2,
                           rect.y() + (rect.height() - (raw.ascent() + raw.descent())) / 2 + raw.ascent());
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({index});
    run.setPositions({QPointF(0, 0)});
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(tint);
    painter.drawGlyphRun(baseline, run);
    painter.restore();
}

// Our own drawing of the entry, `pixels` square, in `tint`: drawn in one colour, then tinted, so that
// a tint with alpha is applied once however the strokes overlap.
QImage drawnImage(const Entry& entry, int pixels, const QColor& tint) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(pixels / SymbolSketch::gridSize, pixels / SymbolSketch::gridSize);
    SymbolSketch sketch(painter);
    entry.draw(sketch);
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

// One image per symbol, size, colour and scale, so a view drawn again (a new release, a repaint)
// takes the images it drew before. A new appearance brings new colours and so new keys; the old ones
// go when the cache is full, which only a program drawing unbounded numbers of colours ever reaches.
struct ImageKey {
    const Entry* entry = nullptr; // the registry's own, alive for the program's life
    int size = 0;
    quint64 color = 0;
    double devicePixelRatio = 1.0;
    auto operator<=>(const ImageKey&) const = default;
};

struct IconKey {
    const Entry* entry = nullptr;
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

const QPixmap& symbolImage(const Entry& entry, int size, const QColor& tint, double devicePixelRatio) {
    const ImageKey key{&entry, size, tint.rgba64(), devicePixelRatio};
    return cached(imageCache(), key, [&] {
        const int pixels = int(size * devicePixelRatio + 0.5);
        QPixmap image;
        if (font().usable) {
            image = QPixmap(pixels, pixels);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(devicePixelRatio);
            QPainter painter(&image);
            drawGlyph(painter, QRectF(0, 0, size, size), entry.glyph, tint);
        } else {
            image = QPixmap::fromImage(drawnImage(entry, pixels, tint));
            image.setDevicePixelRatio(devicePixelRatio);
        }
        return image;
    });
}

// An icon that draws its images when they are first asked for, at the size and scale asked, rather
// than every mode and scale it might be shown in when it is made: a window's icons are mostly shown
// at one scale and enabled. Its images are the cache's; a disabled icon is drawn dimmed, a selected
// one as the style makes selected icons, a checked one in its own colour where it has one.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(const Entry& entry, QColor tint, int size, std::optional<QColor> checkedTint)
        : m_entry(entry), m_tint(tint), m_size(size), m_checkedTint(checkedTint) {}

    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }
    QString key() const override { return QStringLiteral("castwarden-symbol"); }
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
        const QPixmap& image = side % m_size == 0 ? symbolImage(m_entry, m_size, tint, double(side / m_size))
                                                  : symbolImage(m_entry, side, tint, 1.0);
        if (mode != QIcon::Selected)
            return image;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style() ? QApplication::style()->generatedIconPixmap(mode, image, &option)
                                     : image;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    static constexpr double disabledOpacity = 0.35;

    const Entry& m_entry;
    QColor m_tint;
    int m_size;
    std::optional<QColor> m_checkedTint;
};

QIcon symbolIcon(Symbol symbol, const QColor& tint, int size, std::optional<QColor> checkedTint) {
    const Entry& entry = entryOf(symbol);
    const IconKey key{&entry, size, tint.rgba64(), checkedTint ? quint64(checkedTint->rgba64()) : quint64(0)};
    return cached(iconCache(), key,
                  [&] { return QIcon(new SymbolIconEngine(entry, tint, size, checkedTint)); });
}

} // namespace

QString fontFamily() {
    return font().family;
}

bool fontIsUsable() {
    return font().usable;
}

void useFontFilesForTesting(const QStringList& files) {
    fontSource() = files.isEmpty() ? FontSource{} : FontSource{files, false};
    loadedFont().reset();
    glyphFonts() = {};
    imageCache().clear();
    iconCache().clear();
}

bool isKnown(Symbol symbol) {
    return &entryOf(symbol) != &unknownEntry;
}

std::vector<std::string_view> knownNames() {
    std::vector<std::string_view> names;
    for (const Entry& entry : registry)
        names.push_back(entry.name);
    return names;
}

QString glyphName(Symbol symbol) {
    return isKnown(symbol) ? glyphText(entryOf(symbol).glyph) : QString();
}

void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& tint) {
    const Entry& entry = entryOf(symbol);
    const QTransform& transform = painter.worldTransform();
    QPaintDevice* device = painter.device();
    // Scaled or rotated painting would blur an image made for whole pixels: draw the symbol itself,
    // or our drawing at the scale it is shown.
    if (!device || transform.type() > QTransform::TxTranslate) {
        if (font().usable) {
            drawGlyph(painter, rect, entry.glyph, tint);
            return;
        }
        const double scale =
            std::sqrt(std::abs(transform.determinant())) * (device ? device->devicePixelRatioF() : 1.0);
        const double side = std::min(rect.width(), rect.height());
        const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.drawImage(square, drawnImage(entry, std::max(1, int(side * scale + 0.5)), tint));
        return;
    }
    const double ratio = device->devicePixelRatioF();
    const int size = std::max(1, int(rect.height() + 0.5));
    // Centred as the glyph would be, on a whole device pixel so the image stays sharp.
    const QPointF origin =
        rect.center() - QPointF(size / 2.0, size / 2.0) + QPointF(transform.dx(), transform.dy());
    const QPointF snapped(std::round(origin.x() * ratio) / ratio, std::round(origin.y() * ratio) / ratio);
    painter.drawPixmap(snapped - QPointF(transform.dx(), transform.dy()),
                       symbolImage(entry, size, tint, ratio));
}

QPixmap pixmap(Symbol symbol, int size, const QColor& tint, double devicePixelRatio) {
    return symbolImage(entryOf(symbol), size, tint, devicePixelRatio);
}

QIcon icon(Symbol symbol, const QColor& tint, int size) {
    return symbolIcon(symbol, tint, size, std::nullopt);
}

QIcon icon(Symbol symbol, const QColor& tint, int size, const QColor& checkedTint) {
    return symbolIcon(symbol, tint, size, checkedTint);
}

} // namespace Castwarden::UI::Symbols
