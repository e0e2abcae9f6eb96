/*
 * Doubles ampersands so that mnemonic handling leaves them visible, and undoes it as a menu would.
 * Escape a text once only: a second pass would show "&&".
 */
#include "Style/ActionText.h"

namespace ActionText {

QString of(const QString& display)
{
    QString text = display;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

QString of(std::string_view utf8)
{
    return of(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString shown(const QString& actionText)
{
    QString text;
    text.reserve(actionText.size());
    // Pairs are consumed from the left: "&&&D" gives "&D".
    for (qsizetype i = 0; i < actionText.size(); ++i) {
        if (actionText[i] != u'&') {
            text.append(actionText[i]);
        } else if (i + 1 < actionText.size() && actionText[i + 1] == u'&') {
            text.append(u'&');
            ++i;
        }
    }
    return text;
}

} // namespace ActionText
