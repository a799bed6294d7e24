/*
 * Tells whether the environment names a display; one overload takes the lookup as a function, the
 * other supplies the process's own variables.
 */
#include "platform/display.h"

#include <cstdlib>

namespace qb::platform {

bool environmentNamesDisplay(const GetEnv &getenv)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const auto value = getenv(name);
        // Set but empty counts as unset.
        if (value && !value->empty())
            return true;
    }
    return false;
}

bool environmentNamesDisplay()
{
    return environmentNamesDisplay([](const char *name) -> std::optional<std::string> {
        const char *value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

} // namespace qb::platform
