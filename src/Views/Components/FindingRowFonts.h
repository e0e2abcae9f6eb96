#pragma once

#include "Style/Typography.h"

#include <QFont>

// The fonts of a row that shows a finding or an alert (the monitor's alert
// rows, the live screen's findings): its rule, its summary and its time,
// each derived from the row's base font.
namespace FindingRowFonts {

inline QFont rule(const QFont& base, QFont::Weight weight)
{
    return Typography::weighted(Typography::font(Typography::Style::callout, base), weight);
}

inline QFont summary(const QFont& base)
{
    return Typography::monospaced(Typography::Style::caption, base);
}

inline QFont time(const QFont& base)
{
    return Typography::font(Typography::Style::caption2, base);
}

} // namespace FindingRowFonts
