#include "Items/ItemText.h"

#include "Support/ByteCount.h"

#include <QLocale>

#include <chrono>
#include <cstring>
#include <string>

namespace ItemText {

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr qsizetype kHalf = kLineCharacters / 2;
// A UTF-8 character is at most 4 bytes: this many bytes hold at least kHalf
// characters.
constexpr std::size_t kHalfBytes = 4 * kHalf;

bool isPrintableASCII(char16_t unit)
{
    return unit >= 0x20 && unit < 0x7F;
}

// Where a cut at `at` keeps a surrogate pair whole (moved back by one).
qsizetype pairSafe(const QString& text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at - 1 : at;
}

// Where a cut of UTF-8 at `at` keeps a sequence whole (moved back to its lead byte).
std::size_t sequenceSafe(std::string_view text, std::size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// Removes a field ("dddd", the weekday, or "t", the zone) and the separator
// that follows it, or the one before it when it ends the pattern.
QString withoutField(QString pattern, QLatin1String field)
{
    const int start = pattern.indexOf(field);
    if (start < 0)
        return pattern;
    int end = start + static_cast<int>(field.size());
    int cutStart = start;
    int cutEnd = end;
    auto isSeparator
        = [](QChar c) { return c == u',' || c == u' ' || c == QChar(0x202f) || c == QChar(0x00a0); };
    while (cutEnd < pattern.size() && isSeparator(pattern[cutEnd]))
        ++cutEnd;
    if (cutEnd == pattern.size()) {
        cutEnd = end;
        while (cutStart > 0 && isSeparator(pattern[cutStart - 1]))
            --cutStart;
    }
    pattern.remove(cutStart, cutEnd - cutStart);
    return pattern;
}

} // namespace

QString fromUtf8(std::string_view text)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    qsizetype marks = 0;
    while (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        ++marks;
    }
    const QString rest = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return marks == 0 ? rest : QString(marks, QChar(0xFEFF)) + rest;
}

QString visible(const QString& text, VisibleText::Lines lines)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && isPrintableASCII(units[i]))
        ++i;
    if (i == size)
        return text;
    QString out;
    out.reserve(size + 16);
    out.append(QStringView(text).left(i));
    char escape[VisibleText::kMaxEscape];
    while (i < size) {
        const char16_t unit = units[i];
        if (isPrintableASCII(unit)) {
            out.append(QChar(unit));
            ++i;
            continue;
        }
        char32_t codePoint = unit;
        qsizetype length = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            codePoint = QChar::surrogateToUcs4(unit, units[i + 1]);
            length = 2;
        }
        if (VisibleText::isHidden(codePoint) && !VisibleText::isKept(codePoint, lines))
            out.append(
                QLatin1String(escape, static_cast<qsizetype>(VisibleText::escapeOf(codePoint, escape))));
        else
            out.append(QStringView(text).mid(i, length));
        i += length;
    }
    return out;
}

QString line(const QString& text)
{
    if (text.size() <= kLineCharacters)
        return visible(text);
    const qsizetype head = pairSafe(text, kHalf);
    const qsizetype tail = pairSafe(text, text.size() - kHalf);
    return visible(text.left(head) + kEllipsis + text.mid(tail));
}

QString line(std::string_view utf8)
{
    if (utf8.size() <= 2 * kHalfBytes)
        return line(fromUtf8(utf8));
    const std::size_t head = sequenceSafe(utf8, kHalfBytes);
    const std::size_t tail = sequenceSafe(utf8, utf8.size() - kHalfBytes);
    return line(fromUtf8(utf8.substr(0, head)) + kEllipsis + fromUtf8(utf8.substr(tail)));
}

QString joinedLine(std::span<const SharedText> words)
{
    std::size_t total = words.empty() ? 0 : words.size() - 1;
    for (const SharedText& word : words)
        total += word.size();
    std::string head;
    if (total <= 2 * kHalfBytes) {
        head.reserve(total);
        for (std::size_t i = 0; i < words.size(); ++i)
            head.append(i > 0 ? " " : "").append(words[i]);
        return line(head);
    }
    // Only the join's first and last kHalfBytes bytes can show: neither the
    // whole join nor a whole word is copied.
    for (std::size_t i = 0; i < words.size() && head.size() < kHalfBytes; ++i)
        head.append(i > 0 ? " " : "").append(std::string_view(words[i]).substr(0, kHalfBytes));
    std::string tail;
    for (std::size_t i = words.size(); i-- > 0 && tail.size() < kHalfBytes;) {
        const std::string_view word = words[i];
        std::string piece(word.substr(word.size() - std::min(word.size(), kHalfBytes)));
        if (i + 1 < words.size())
            piece += ' ';
        tail.insert(0, piece);
    }
    const std::string_view front = std::string_view(head).substr(0, sequenceSafe(head, kHalfBytes));
    const std::string_view back = std::string_view(tail).substr(
        tail.size() > kHalfBytes ? sequenceSafe(tail, tail.size() - kHalfBytes) : 0);
    return line(fromUtf8(front) + kEllipsis + fromUtf8(back));
}

QString fileSize(std::int64_t bytes)
{
    return fromUtf8(ByteCount::fileSize(bytes, QLocale().decimalPoint().toStdString()));
}

QString abbreviatedDatePattern(const QLocale& locale)
{
    QString pattern = withoutField(locale.dateFormat(QLocale::LongFormat), QLatin1String("dddd"));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

QString monthDayPattern(const QLocale& locale)
{
    QString pattern = abbreviatedDatePattern(locale);
    for (const char* year : {"yyyy", "yy"})
        pattern = withoutField(pattern, QLatin1String(year));
    return pattern.trimmed();
}

QString standardTimePattern(const QLocale& locale)
{
    return withoutField(locale.timeFormat(QLocale::LongFormat), QLatin1String("t")).trimmed();
}

QString mediumDateTime(TimePoint time)
{
    const QLocale locale;
    const QDateTime local = localDateTime(time);
    return locale.toString(local, abbreviatedDatePattern(locale)) + QStringLiteral(", ")
        + locale.toString(local, standardTimePattern(locale));
}

QDateTime localDateTime(TimePoint time)
{
    // floor, not truncation: a time before 1970 keeps its own millisecond.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::LocalTime);
}

QString groupedInteger(std::int64_t value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

QString preciseTimePattern(const QLocale& locale)
{
    QString time = standardTimePattern(locale);
    if (!time.contains(QLatin1String("zzz")))
        time.replace(QLatin1String("ss"), QLatin1String("ss.zzz"));
    return time;
}

QString monthDayTimePattern(const QLocale& locale, bool milliseconds)
{
    return monthDayPattern(locale) + QStringLiteral(", ")
        + (milliseconds ? preciseTimePattern(locale) : standardTimePattern(locale));
}

QString monthDayTime(TimePoint time)
{
    const QLocale locale;
    return locale.toString(localDateTime(time), monthDayTimePattern(locale));
}

QString hourMinutePattern(const QLocale& locale)
{
    // Some locales' short format carries seconds ("HH:mm:ss" in C): the
    // seconds, their fraction, a zone and the separator before each go,
    // leaving hour and minute in the locale's order with its day-period mark.
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            kept.append(c);
            continue;
        }
        if (quoted || (c != u's' && c != u'z' && c != u't')) {
            kept.append(c);
            continue;
        }
        // Drop the separator run before the field (":", "." or a blank), then the field.
        while (!kept.isEmpty() && !kept.back().isLetter() && kept.back() != u'\'')
            kept.chop(1);
        while (i + 1 < pattern.size() && pattern[i + 1] == c)
            ++i;
    }
    return kept.trimmed();
}

QString lastPathComponent(std::string_view path)
{
    // memrchr: a 10 MB name is scanned on every paint of its row.
    const void* slash = path.empty() ? nullptr : ::memrchr(path.data(), '/', path.size());
    if (!slash)
        return line(path);
    return line(path.substr(static_cast<std::size_t>(static_cast<const char*>(slash) - path.data()) + 1));
}

} // namespace ItemText
