#include "Style/PlainToolTip.h"

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Rich text by construction, so the escaped entities are decoded and not shown.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped()
        + QStringLiteral("</p>");
}
