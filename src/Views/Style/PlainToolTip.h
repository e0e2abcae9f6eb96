#pragma once

#include <QString>

// A tool tip that shows `text` exactly as given: capture texts may hold
// markup, which must never be interpreted.
QString plainToolTip(const QString& text);
