#pragma once

#include "lib/result.h"

#include <memory>
#include <string>

namespace qb::platform {

/// The desktop services whose realisation differs between systems. Each system has one
/// implementation in its own folder; the tests use a fake.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// The running executable's full path; fails with the system's text when it cannot be told.
    virtual Result<std::string> executablePath() const = 0;

    /// Whether this executable starts at logon, hidden, for the current user (an entry of the
    /// machine counts too).
    virtual Result<bool> autostartEnabled() const = 0;
    /// Registers this executable to start at logon with "--hidden", or removes that registration.
    /// Fails with the system's text.
    virtual Result<> setAutostartEnabled(bool enabled) = 0;
};

/// This system's implementation for the current user.
std::unique_ptr<Desktop> makeDesktop();

} // namespace qb::platform
