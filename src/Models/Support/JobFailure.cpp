#include "Support/JobFailure.h"

#include <QDebug>

#include <exception>
#include <new>
#include <system_error>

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

JobFailure JobFailure::ofCurrentException() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return JobFailure{true, {}};
    } catch (const std::system_error& error) {
        // What std::thread and the pools throw when the system has no thread
        // left to give; its own text ("Resource temporarily unavailable")
        // would not say what was missing.
        try {
            if (error.code() == std::errc::resource_unavailable_try_again)
                return JobFailure{false, QStringLiteral("the system has no resources for another thread")};
            return JobFailure{false, QString::fromStdString(error.code().message())};
        } catch (...) {
            return JobFailure{true, {}};
        }
    } catch (const std::exception& error) {
        try {
            return JobFailure{false, QString::fromUtf8(error.what())};
        } catch (...) {
            return JobFailure{true, {}}; // no memory left to copy its text
        }
    } catch (...) {
        return JobFailure{};
    }
}

FailureSink logFailure(QString doing)
{
    return [doing = std::move(doing)](
               const JobFailure& failure) { qWarning().noquote() << failure.sentence(doing); };
}
