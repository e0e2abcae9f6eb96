#pragma once

#include <QString>

#include <optional>

// Whether the application starts when the user logs in.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// Called on the GUI thread; each call is one small file operation.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() const = 0;
    // Registers (true) or unregisters (false); returns the reason on failure.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};
