#include "Style/PlainToolTip.h"

#include "Items/ItemText.h"

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString shown = text;
    if (shown.size() > kToolTipCharacters) {
        const qsizetype cut
            = shown[kToolTipCharacters - 1].isHighSurrogate() ? kToolTipCharacters - 1 : kToolTipCharacters;
        shown = shown.left(cut) + QChar(0x2026);
    }
    // Rich text by construction, so the escaped entities are decoded and not shown.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">")
        + ItemText::visible(shown, VisibleText::Lines::keep).toHtmlEscaped() + QStringLiteral("</p>");
}
