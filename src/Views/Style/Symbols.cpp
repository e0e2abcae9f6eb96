#include "Style/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <array>
#include <cmath>
#include <mutex>

namespace {

enum class Drawn { none, barChart, radioWaves, shield, shieldCheck, seal, generic };

struct Entry {
    QStringView symbol;
    QStringView theme; // empty: drawn
    Drawn drawn = Drawn::none;
};

// One row per symbol name; a theme icon where Adwaita has a fitting one.
constexpr std::array kTable = {
    // sidebar
    Entry{u"chart.bar.xaxis", u"", Drawn::barChart},
    Entry{u"list.bullet.rectangle", u"view-list-bullet-symbolic"},
    Entry{u"point.3.connected.trianglepath.dotted", u"network-workgroup-symbolic"},
    Entry{u"exclamationmark.shield", u"security-low-symbolic"},
    Entry{u"doc.badge.clock", u"document-open-recent-symbolic"},
    Entry{u"person.badge.key", u"dialog-password-symbolic"},
    Entry{u"dot.radiowaves.left.and.right", u"", Drawn::radioWaves},
    Entry{u"bell.badge", u"preferences-system-notifications-symbolic"},
    Entry{u"doc.on.doc", u"edit-copy-symbolic"},
    Entry{u"gearshape.2", u"emblem-system-symbolic"},
    Entry{u"book", u"accessories-dictionary-symbolic"},
    // toolbar, empty state, tray
    Entry{u"plus.rectangle.on.folder", u"document-open-symbolic"},
    Entry{u"doc", u"text-x-generic-symbolic"},
    Entry{u"doc.badge.plus", u"document-new-symbolic"},
    Entry{u"testtube.2", u"applications-science-symbolic"},
    Entry{u"terminal", u"utilities-terminal-symbolic"},
    Entry{u"xmark.circle", u"process-stop-symbolic"},
    Entry{u"xmark.circle.fill", u"edit-clear-symbolic"},
    Entry{u"square.and.arrow.up", u"document-send-symbolic"},
    Entry{u"shield", u"", Drawn::shield},
    Entry{u"shield.lefthalf.filled.badge.checkmark", u"", Drawn::shieldCheck},
    Entry{u"sidebar.right", u"sidebar-show-right-symbolic"},
    Entry{u"line.3.horizontal.decrease.circle", u"view-sort-descending-symbolic"},
    // severities, outcomes, signers, categories
    Entry{u"info.circle", u"dialog-information-symbolic"},
    Entry{u"exclamationmark.circle", u"emblem-important-symbolic"},
    Entry{u"exclamationmark.triangle", u"dialog-warning-symbolic"},
    Entry{u"exclamationmark.triangle.fill", u"dialog-warning-symbolic"},
    Entry{u"flame.fill", u"dialog-error-symbolic"},
    Entry{u"checkmark.circle.fill", u"emblem-ok-symbolic"},
    Entry{u"xmark.octagon.fill", u"dialog-error-symbolic"},
    Entry{u"checkmark.seal", u"", Drawn::seal},
    Entry{u"seal", u"", Drawn::seal},
    Entry{u"xmark.seal", u"", Drawn::seal},
    Entry{u"apple.logo", u"computer-apple-ipad-symbolic"},
    Entry{u"lock.shield", u"channel-secure-symbolic"},
    Entry{u"person.2.badge.gearshape", u"system-users-symbolic"},
    Entry{u"cpu", u"computer-symbolic"},
    Entry{u"memorychip", u"drive-multidisk-symbolic"},
    Entry{u"arrow.left.arrow.right", u"network-transmit-receive-symbolic"},
    Entry{u"chevron.right", u"go-next-symbolic"},
    Entry{u"checkmark", u"object-select-symbolic"},
    Entry{u"minus", u"list-remove-symbolic"},
    Entry{u"flag", u"mark-location-symbolic"},
};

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
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("Adwaita"));
    });
}

QPainterPath shieldPath(const QRectF& box)
{
    QPainterPath path;
    const qreal w = box.width();
    const qreal h = box.height();
    path.moveTo(box.left() + w * 0.5, box.top());
    path.lineTo(box.right(), box.top() + h * 0.16);
    path.cubicTo(box.right(), box.top() + h * 0.62, box.left() + w * 0.78, box.top() + h * 0.86,
        box.left() + w * 0.5, box.bottom());
    path.cubicTo(box.left() + w * 0.22, box.top() + h * 0.86, box.left(), box.top() + h * 0.62, box.left(),
        box.top() + h * 0.16);
    path.closeSubpath();
    return path;
}

void draw(QPainter& painter, Drawn kind, qreal size, const QColor& color)
{
    const qreal line = std::max<qreal>(1.0, size / 12.0);
    QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF box(size * 0.1, size * 0.1, size * 0.8, size * 0.8);
    switch (kind) {
    case Drawn::barChart: {
        painter.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal bar = box.width() / 5;
        const std::array<qreal, 3> heights{0.45, 0.85, 0.6};
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const qreal x = box.left() + bar * 0.5 + i * bar * 1.5;
            const qreal top = box.bottom() - line - box.height() * heights[i];
            painter.drawRoundedRect(QRectF(x, top, bar, box.bottom() - line - top), line / 2, line / 2);
        }
        break;
    }
    case Drawn::radioWaves: {
        const QPointF centre = box.center();
        painter.setBrush(color);
        painter.drawEllipse(centre, size * 0.09, size * 0.09);
        painter.setBrush(Qt::NoBrush);
        for (const qreal radius : {size * 0.22, size * 0.37}) {
            const QRectF arc(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
            painter.drawArc(arc, 135 * 16, 90 * 16);
            painter.drawArc(arc, -45 * 16, 90 * 16);
        }
        break;
    }
    case Drawn::shield:
        painter.drawPath(shieldPath(box));
        break;
    case Drawn::shieldCheck: {
        const QPainterPath shield = shieldPath(box);
        painter.drawPath(shield);
        // The left half filled, as the symbol's name says.
        painter.save();
        painter.setClipRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()));
        QColor fill = color;
        fill.setAlphaF(color.alphaF() * 0.45);
        painter.fillPath(shield, fill);
        painter.restore();
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.3, box.top() + box.height() * 0.48);
        check.lineTo(box.left() + box.width() * 0.46, box.top() + box.height() * 0.64);
        check.lineTo(box.left() + box.width() * 0.72, box.top() + box.height() * 0.34);
        painter.drawPath(check);
        break;
    }
    case Drawn::seal: {
        QPainterPath star;
        const QPointF centre = box.center();
        constexpr int kPoints = 12;
        for (int i = 0; i < kPoints * 2; ++i) {
            const qreal radius = (i % 2 == 0 ? 0.5 : 0.42) * box.width();
            const qreal angle = i * 3.14159265358979 / kPoints;
            const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            if (i == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        painter.drawPath(star);
        break;
    }
    case Drawn::generic:
    case Drawn::none:
        painter.drawRoundedRect(box, size * 0.15, size * 0.15);
        painter.setBrush(color);
        painter.drawEllipse(box.center(), size * 0.1, size * 0.1);
        break;
    }
}

QPixmap drawnPixmap(Drawn kind, int size, const QColor& color, qreal ratio)
{
    QPixmap result(QSize(size, size) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, kind, size, color);
    return result;
}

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

} // namespace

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

QPixmap Symbols::pixmap(QStringView symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    ensureFallbackTheme();
    const Entry* entry = find(symbol);
    if (entry && !entry->theme.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(entry->theme.toString());
        if (!themed.isNull()) {
            QPixmap source = themed.pixmap(QSize(size, size), devicePixelRatio);
            if (!source.isNull() && hasInk(source)) {
                // Paint the symbolic icon's shape in the asked colour.
                QPainter painter(&source);
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.fillRect(QRect(QPoint(0, 0), source.size() / source.devicePixelRatio()), color);
                painter.end();
                return source;
            }
        }
    }
    return drawnPixmap(
        entry && entry->drawn != Drawn::none ? entry->drawn : Drawn::generic, size, color, devicePixelRatio);
}

QIcon Symbols::icon(QStringView symbol, const QColor& color)
{
    QIcon result;
    for (const int size : {16, 22, 24, 32, 48, 64})
        result.addPixmap(pixmap(symbol, size, color));
    return result;
}
