/*
 * Turns symbol names into pixmaps and icons in a given colour. Symbols::pixmap() is the centre: it
 * looks the name up in kTable, answers from a shared cache when it can, and else renders either a
 * recoloured theme icon or a glyph from SymbolDrawing. icon() builds on pixmap(), and the
 * remaining public functions only read the table or the record of unknown names. One mutex guards
 * both the cached pixmaps and that record. The icon theme settings are completed once before the
 * first rendering, because the theme lookup depends on them.
 */
#include "Style/Symbols.h"

#include "Style/SymbolDrawing.h"

#include <QHash>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

using SymbolDrawing::Glyph;
using SymbolDrawing::Mark;
using SymbolDrawing::Picture;
using SymbolDrawing::Shape;

// The views point at string literals, so rows can be constexpr and a pointer to one stays valid
// for the whole run.
struct Entry {
    QStringView symbol;
    QStringView theme; // empty: drawn
    Glyph drawn{}; // also the stand-in when the theme icon is missing
};

constexpr Glyph shape(Shape shape, Mark mark = Mark::none, bool filled = false)
{
    return Glyph{shape, mark, filled, Picture::none};
}

// Leaves `filled` off; the one filled picture, terminal.fill, therefore spells out its Glyph in
// the table.
constexpr Glyph picture(Picture picture)
{
    return Glyph{Shape::none, Mark::none, false, picture};
}

constexpr Glyph kNeutral = picture(Picture::neutral);

// One row per symbol name the screens use; a theme icon where Adwaita has
// one that reads the same, else a glyph drawn here.
constexpr std::array kTable = {
    // navigation and toolbar
    Entry{u"chart.bar.xaxis", u"", picture(Picture::barChart)},
    Entry{u"list.bullet.rectangle", u"view-list-bullet-symbolic"},
    Entry{u"point.3.connected.trianglepath.dotted", u"network-workgroup-symbolic"},
    Entry{u"doc.badge.clock", u"document-open-recent-symbolic"},
    Entry{u"person.badge.key", u"dialog-password-symbolic"},
    Entry{u"dot.radiowaves.left.and.right", u"", picture(Picture::radioWaves)},
    Entry{u"bell.badge", u"preferences-system-notifications-symbolic"},
    Entry{u"doc.on.doc", u"edit-copy-symbolic"},
    Entry{u"gearshape.2", u"emblem-system-symbolic"},
    Entry{u"book", u"accessories-dictionary-symbolic"},
    Entry{u"plus.rectangle.on.folder", u"document-open-symbolic"},
    Entry{u"doc", u"text-x-generic-symbolic"},
    Entry{u"doc.badge.plus", u"document-new-symbolic"},
    Entry{u"doc.text.magnifyingglass", u"x-office-document-symbolic"},
    Entry{u"arrow.down.doc", u"document-save-symbolic"},
    Entry{u"testtube.2", u"applications-science-symbolic"},
    // Drawn as a pair: the theme has one terminal, and the process tree tells
    // a process with children (filled) from a leaf (outlined) by them.
    Entry{u"terminal", u"", picture(Picture::terminal)},
    Entry{u"terminal.fill", u"", Glyph{Shape::none, Mark::none, true, Picture::terminal}},
    Entry{u"square.and.arrow.up", u"send-to-symbolic"},
    Entry{u"sidebar.right", u"sidebar-show-right-symbolic"},
    Entry{u"line.3.horizontal.decrease.circle", u"view-sort-descending-symbolic"},
    Entry{u"menubar.rectangle", u"focus-top-bar-symbolic"},
    Entry{u"list.number", u"view-list-ordered-symbolic"},
    Entry{u"folder", u"folder-symbolic"},
    Entry{u"folder.badge.gearshape", u"folder-symbolic"},
    Entry{u"flag", u"emoji-flags-symbolic"},
    Entry{u"globe", u"", picture(Picture::globe)},
    Entry{u"desktopcomputer", u"computer-symbolic"},
    // A neutral computer: no trademark artwork.
    Entry{u"apple.logo", u"computer-symbolic"},
    Entry{u"person.2", u"system-users-symbolic"},
    Entry{u"person.2.badge.gearshape", u"system-users-symbolic"},
    Entry{u"person.crop.circle", u"avatar-default-symbolic"},
    Entry{u"hand.raised", u"preferences-system-privacy-symbolic"},
    Entry{u"lock.shield", u"channel-secure-symbolic"},
    Entry{u"cpu", u"", picture(Picture::chip)},
    Entry{u"memorychip", u"media-flash-symbolic"},
    Entry{u"arrow.left.arrow.right", u"network-transmit-receive-symbolic"},
    Entry{u"arrow.clockwise.circle", u"view-refresh-symbolic"},
    Entry{u"arrow.right", u"", shape(Shape::none, Mark::arrowRight)},
    Entry{u"arrow.right.circle", u"", shape(Shape::circle, Mark::arrowRight)},
    Entry{u"chevron.right", u"go-next-symbolic"},
    Entry{u"checkmark", u"object-select-symbolic"},
    Entry{u"minus", u"list-remove-symbolic"},
    Entry{u"ellipsis.circle", u"", shape(Shape::circle, Mark::dots)},
    Entry{u"play.fill", u"media-playback-start-symbolic"},
    Entry{u"stop.fill", u"media-playback-stop-symbolic"},
    Entry{u"pause", u"media-playback-pause-symbolic"},
    Entry{u"record.circle", u"", shape(Shape::circle, Mark::dot)},
    Entry{u"wand.and.stars", u"starred-symbolic"},
    Entry{u"bolt.horizontal.circle", u"thunderbolt-symbolic"},
    Entry{u"waveform.path.ecg", u"", picture(Picture::ecg)},
    Entry{u"waveform.badge.magnifyingglass", u"", picture(Picture::waveform)},
    Entry{u"square.stack.3d.up", u"", picture(Picture::stack)},
    Entry{u"questionmark.circle", u"", shape(Shape::circle, Mark::question)},
    Entry{u"questionmark.square.dashed", u"", shape(Shape::dashedSquare, Mark::question)},
    // severities and outcomes
    Entry{u"info.circle", u"", shape(Shape::circle, Mark::info)},
    Entry{u"exclamationmark.circle", u"", shape(Shape::circle, Mark::exclamation)},
    Entry{u"exclamationmark.triangle", u"", shape(Shape::triangle, Mark::exclamation)},
    Entry{u"exclamationmark.triangle.fill", u"", shape(Shape::triangle, Mark::exclamation, true)},
    Entry{u"flame.fill", u"", picture(Picture::flame)},
    Entry{u"checkmark.circle", u"", shape(Shape::circle, Mark::check)},
    Entry{u"checkmark.circle.fill", u"", shape(Shape::circle, Mark::check, true)},
    Entry{u"xmark.circle", u"", shape(Shape::circle, Mark::cross)},
    Entry{u"xmark.circle.fill", u"", shape(Shape::circle, Mark::cross, true)},
    Entry{u"xmark.octagon", u"", shape(Shape::octagon, Mark::cross)},
    Entry{u"xmark.octagon.fill", u"", shape(Shape::octagon, Mark::cross, true)},
    // signers
    Entry{u"checkmark.seal", u"", shape(Shape::seal, Mark::check)},
    Entry{u"seal", u"", shape(Shape::seal)},
    Entry{u"xmark.seal", u"", shape(Shape::seal, Mark::cross)},
    Entry{u"xmark.seal.fill", u"", shape(Shape::seal, Mark::cross, true)},
    // shields: findings, monitor state, setup
    Entry{u"shield", u"", shape(Shape::shield)},
    Entry{u"shield.slash", u"", shape(Shape::shield, Mark::slash)},
    Entry{u"shield.checkered", u"", shape(Shape::shield, Mark::checker)},
    Entry{u"shield.lefthalf.filled", u"", shape(Shape::shield, Mark::leftHalf)},
    Entry{u"shield.lefthalf.filled.badge.checkmark", u"", shape(Shape::shield, Mark::check)},
    Entry{u"exclamationmark.shield", u"", shape(Shape::shield, Mark::exclamation)},
    Entry{u"exclamationmark.shield.fill", u"", shape(Shape::shield, Mark::exclamation, true)},
    Entry{u"checkmark.shield", u"", shape(Shape::shield, Mark::check)},
    Entry{u"checkmark.shield.fill", u"", shape(Shape::shield, Mark::check, true)},
    Entry{u"xmark.shield", u"", shape(Shape::shield, Mark::cross)},
    Entry{u"bolt.shield", u"", shape(Shape::shield, Mark::bolt)},
};

// A linear scan for an exact match; null means the name is not in the table. If a name stood in
// two rows, the first would win. pixmap() runs this on each call, cache hit or not.
const Entry* find(QStringView symbol)
{
    for (const Entry& entry : kTable)
        if (entry.symbol == symbol)
            return &entry;
    return nullptr;
}

// Adwaita's symbolic icons are looked up in the desktop's own theme first;
// a desktop without them (or the offscreen platform) falls back to Adwaita.
void ensureFallbackTheme()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Desktop platform themes search the XDG data folders; the offscreen
        // and minimal platforms search nothing but the resources.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                 QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(folder))
                paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        // An existing fallback stays, except hicolor: that is the base theme applications install
        // their own icons into, not a full set of symbolic icons. A theme name the desktop has set
        // also stays.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("Adwaita"));
    });
}

// `size` counts logical pixels: 16 at a ratio of 2 makes a 32×32 image that still measures 16 for
// the painter, so draw() needs no scaling of its own.
QPixmap drawnPixmap(const Glyph& glyph, int size, const QColor& color, qreal ratio)
{
    QPixmap result(QSize(size, size) * ratio);
    result.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the cut-out marks need transparency around them.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    SymbolDrawing::draw(painter, glyph, size, color);
    return result;
}

// Tells a usable icon from a fully transparent one, which recolouring would leave invisible. The
// conversion to ARGB32 makes each scan line readable as QRgb values; the scan stops at the first
// pixel with any alpha, so a blank image is the costly case.
bool hasInk(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return true;
    }
    return false;
}

// Tries the theme icon first and falls back when the theme has none, gives a null pixmap or gives
// a blank one. A null `entry` stands for an unknown name and goes straight to the fallback.
QPixmap render(const Entry* entry, int size, const QColor& color, qreal ratio)
{
    if (entry && !entry->theme.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(entry->theme.toString());
        if (!themed.isNull()) {
            QPixmap source = themed.pixmap(QSize(size, size), ratio);
            const QSize wanted = QSize(size, size) * ratio;
            if (!source.isNull() && source.size() != wanted) {
                // Some themes give a legacy bitmap of another size: fit it to the square.
                source = source.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                // The sizes compared above are device pixels; the ratio makes them logical again.
                // For size 16 at ratio 2, a 16×8 bitmap becomes 32×16 pixels and measures 16×8.
                source.setDevicePixelRatio(ratio);
            }
            if (!source.isNull() && hasInk(source)) {
                // Paint the symbolic icon's shape in the asked colour.
                QPainter painter(&source);
                // SourceIn takes the colour from the fill and multiplies its alpha by the icon's:
                // a half transparent edge pixel stays half transparent under an opaque colour,
                // which keeps the edges smooth.
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.fillRect(QRect(QPoint(0, 0), source.size() / source.devicePixelRatio()), color);
                painter.end();
                return source;
            }
        }
    }
    // Only a row with an empty theme name uses its own glyph; an unknown name and a theme row
    // without a usable icon both get the neutral one.
    return drawnPixmap(entry && entry->theme.isEmpty() ? entry->drawn : kNeutral, size, color, ratio);
}

// Pixmaps are made and read on the GUI thread only; the lock keeps the
// unknown-name record safe for a test reading it from elsewhere.
struct Cache {
    std::mutex mutex;
    QHash<QString, QPixmap> pixmaps;
    QSet<QString> unknown;
};

// Built on first use, so it does not depend on the order in which static objects are set up.
Cache& cache()
{
    static Cache instance;
    return instance;
}

// Holds each value pixmap() is asked with, the colour including its alpha: `doc` at size 16 in
// opaque blue at ratio 2 gives doc|16|ff0000ff|2.
QString cacheKey(QStringView symbol, int size, const QColor& color, qreal ratio)
{
    return symbol.toString() + u'|' + QString::number(size) + u'|' + QString::number(color.rgba(), 16) + u'|'
        + QString::number(ratio);
}

// A bound on cached pixmaps: the screens use a few hundred (name, colour,
// size) triples; palette changes add a set each.
constexpr qsizetype kCacheLimit = 4096;

} // namespace

// Empty both for a drawn symbol and for an unknown name; knownSymbols() tells the two apart.
QString Symbols::themeName(QStringView symbol)
{
    const Entry* entry = find(symbol);
    return entry ? entry->theme.toString() : QString();
}

QStringList Symbols::knownSymbols()
{
    QStringList names;
    for (const Entry& entry : kTable)
        names.append(entry.symbol.toString());
    return names;
}

// Copies the record under the lock and sorts it, because a QSet has no fixed order.
QStringList Symbols::unknownSymbols()
{
    std::lock_guard lock(cache().mutex);
    QStringList names(cache().unknown.begin(), cache().unknown.end());
    names.sort();
    return names;
}

// The lock is taken for the lookup and again for the insert but released while rendering, so a
// reader of the unknown names need not wait for that. A zero or negative `size` is raised to 1.
QPixmap Symbols::pixmap(QStringView symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    size = std::max(1, size);
    const QString key = cacheKey(symbol, size, color, devicePixelRatio);
    const Entry* entry = find(symbol);
    {
        std::lock_guard lock(cache().mutex);
        if (!entry)
            cache().unknown.insert(symbol.toString());
        const auto found = cache().pixmaps.constFind(key);
        if (found != cache().pixmaps.cend())
            return *found;
    }
    ensureFallbackTheme();
    QPixmap result = render(entry, size, color, devicePixelRatio);
    std::lock_guard lock(cache().mutex);
    // At the limit the whole cache is dropped rather than single entries: the 4097th pixmap
    // empties it and becomes its sole entry. Pixmaps already handed out stay valid, since QPixmap
    // shares its data by reference count.
    if (cache().pixmaps.size() >= kCacheLimit)
        cache().pixmaps.clear();
    cache().pixmaps.insert(key, result);
    return result;
}

// Each size goes through pixmap(), so it is rendered for its own pixel grid and cached separately.
// QIcon picks from these and does not enlarge them, so a request above 64 gets the 64 version.
QIcon Symbols::icon(QStringView symbol, const QColor& color)
{
    QIcon result;
    for (const int size : {16, 22, 24, 32, 48, 64})
        result.addPixmap(pixmap(symbol, size, color));
    return result;
}
