#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace qb::platform {

std::string osErrorText(int errnoValue)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char *text = strerror_r(errnoValue, buffer, sizeof buffer);
    std::string message = text ? text : "Unknown error";
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message + " (os error " + std::to_string(errnoValue) + ")";
}

std::string lastOsErrorText() { return osErrorText(errno); }

} // namespace qb::platform
