#pragma once

#include "platform/desktop.h"

#include <optional>
#include <string>

namespace qbtest {

/// An in-memory desktop: start at logon is a flag, and each service can be made to fail.
class FakeDesktop : public qb::platform::Desktop {
public:
    std::optional<std::string> executable = std::string("/opt/quillbook/quillbook");
    bool autostart = false;
    std::optional<std::string> statusFailure; ///< the text autostartEnabled fails with
    std::optional<std::string> setFailure;    ///< the text setAutostartEnabled fails with
    int setCalls = 0;

    qb::Result<std::string> executablePath() const override
    {
        if (!executable)
            return qb::fail("No such file or directory (os error 2)");
        return *executable;
    }
    qb::Result<bool> autostartEnabled() const override
    {
        if (statusFailure)
            return qb::fail(*statusFailure);
        return autostart;
    }
    qb::Result<> setAutostartEnabled(bool enabled) override
    {
        ++setCalls;
        if (setFailure)
            return qb::fail(*setFailure);
        autostart = enabled;
        return {};
    }
};

} // namespace qbtest
