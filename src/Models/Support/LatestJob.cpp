#include "Support/LatestJob.h"

QString JobFailure::reason() const
{
    if (outOfMemory)
        return QStringLiteral("not enough memory");
    return message.isEmpty() ? QStringLiteral("unknown error") : message;
}

QString JobFailure::sentence(const QString& doing) const
{
    if (outOfMemory)
        return QStringLiteral("Not enough memory to ") + doing;
    return QStringLiteral("Couldn't ") + doing + QStringLiteral(": ") + reason();
}
