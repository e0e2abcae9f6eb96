/*
 * Builds the eslogger command as text and keeps no state: command filters the preset's names, then
 * joins them with the two typed texts, each passed through quoting on its way in.
 */
#include "Screens/Setup/SetupCommand.h"

#include "Live/Privileged.h"

#include <QSet>

namespace {

// True for an empty text as well, so a path of just "~/" comes back as it is, with no empty quotes
// after it.
bool isPlain(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'.' || u == u'/' || u == u'+' || u == u',' || u == u':' || u == u'@'
            || u == u'-';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

namespace SetupCommand {

QString outputArgument(const QString& path)
{
    if (isPlain(path))
        return path;
    // A tilde is not a plain character, so home paths arrive here: "~/Desktop/a.json" has a plain
    // rest and returns unchanged, while "~/My Files/a.json" keeps "~/" bare and has only "My
    // Files/a.json" quoted.
    const QString home = QStringLiteral("~/");
    if (path.startsWith(home)) {
        const QStringView rest = QStringView(path).mid(home.size());
        return home + (isPlain(rest) ? rest.toString() : Privileged::shellQuote(rest.toString()));
    }
    return Privileged::shellQuote(path);
}

QString command(
    ESPreset preset, const QStringList& supported, const QString& selectPrefix, const QString& outputPath)
{
    const QSet<QString> known(supported.begin(), supported.end());
    QStringList names;
    for (std::string_view name : presetEvents(preset)) {
        const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (known.isEmpty() || known.contains(text))
            names.append(text);
    }
    QString result = QStringLiteral("sudo eslogger");
    if (!selectPrefix.isEmpty())
        result += QStringLiteral(" --select ") + Privileged::shellQuote(selectPrefix);
    result += QLatin1Char(' ') + names.join(QLatin1Char(' ')) + QStringLiteral(" > ")
        + outputArgument(outputPath);
    return result;
}

} // namespace SetupCommand
