#include "Support/Guard.h"

#include <new>
#include <system_error>

JobFailure Guard::currentFailure() noexcept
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
            return JobFailure{true, {}};
        }
    } catch (...) {
        return JobFailure{};
    }
}
