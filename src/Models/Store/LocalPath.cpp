/*
 * Turns path bytes into text and back without loss. fromBytes walks the bytes with sequenceLength
 * and escapes each one that begins no valid sequence; toBytes reverses this, encoding the ordinary
 * runs between escapes as UTF-8. The URL and transport functions wrap that pair in percent
 * encoding.
 */
#include "Store/LocalPath.h"

#include <QUrl>

namespace LocalPath {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // byte b (0x80-0xFF) is kept as U+DC00 + b

// The length of the valid UTF-8 sequence at `at`, or 0 when there is none:
// no overlong forms, no surrogates, nothing past U+10FFFF.
int sequenceLength(const unsigned char* bytes, qsizetype at, qsizetype size, char32_t& codePoint)
{
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // Leads 0xC0 and 0xC1 could begin only overlong forms, so the range starts at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (size - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = bytes[at + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0 80
    // to U+D800. Refusing surrogates here keeps the escape range free for single bytes.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

bool isEscapedByte(char16_t unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

} // namespace

QString fromBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        char32_t codePoint = 0;
        const int length = sequenceLength(data, at, size, codePoint);
        if (length == 0) {
            // One byte is escaped and the scan resumes at the next, which may be valid: E9 41
            // gives U+DCE9, then "A".
            text.append(QChar(static_cast<char16_t>(kEscapeBase + data[at])));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(static_cast<char16_t>(codePoint)));
        }
        at += length;
    }
    return text;
}

QByteArray toBytes(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(QStringView(path).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path.at(i).unicode();
        // A low surrogate right after a high one is half of a pair, not a byte.
        const bool paired = i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode());
        if (isEscapedByte(unit) && !paired) {
            // The text before the escape goes out first, which keeps the bytes in order; the next
            // run then starts past the escape.
            flush(i);
            bytes.append(static_cast<char>(unit - kEscapeBase));
            runStart = i + 1;
        }
    }
    flush(path.size());
    return bytes;
}

QString fromUrl(const QUrl& url)
{
    return fromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString toTransport(const QString& path)
{
    const QByteArray bytes = toBytes(path);
    if (fromBytes(bytes) == path && QString::fromUtf8(bytes) == path)
        return path;
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

QString fromTransport(const QString& text)
{
    if (!text.startsWith(QStringLiteral("file://")))
        return text;
    return fromBytes(QByteArray::fromPercentEncoding(text.mid(7).toLatin1()));
}

} // namespace LocalPath
