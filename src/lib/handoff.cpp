/*
 * Packs a second start into one length-prefixed message and unpacks it again on the receiving
 * side. handoffMessage settles how much of the start fits, encodeHandoff frames it, and
 * parseHandoff accepts only that exact framing. Parsing keeps no state between calls, so each call
 * needs the buffer from its first byte.
 */
#include "lib/handoff.h"

#include "lib/startup.h"

#include <cstdint>

namespace qb {

namespace {

constexpr std::string_view kMagic = "QBH1";
constexpr std::size_t kHeaderBytes = 8;

} // namespace

std::optional<std::string> encodeHandoff(const SecondStart &start)
{
    std::string payload = start.cwd;
    payload += '\0';
    for (const std::string &arg : start.args) {
        payload += arg;
        payload += '\0';
    }
    // The largest payload is 65536 - 8 = 65528 bytes; parseHandoff refuses lengths above the same
    // bound.
    if (payload.size() > kHandoffMaxBytes - kHeaderBytes)
        return std::nullopt;
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::string message(kMagic);
    message += static_cast<char>((n >> 24) & 0xff);
    message += static_cast<char>((n >> 16) & 0xff);
    message += static_cast<char>((n >> 8) & 0xff);
    message += static_cast<char>(n & 0xff);
    return message + payload;
}

HandoffParse parseHandoff(std::string_view bytes)
{
    using Status = HandoffParse::Status;
    // Compares only what has arrived: "QB" is still Partial, "QX" is Invalid at once.
    const std::size_t magicSeen = std::min(bytes.size(), kMagic.size());
    if (bytes.substr(0, magicSeen) != kMagic.substr(0, magicSeen))
        return {Status::Invalid, {}};
    if (bytes.size() < kHeaderBytes)
        return {Status::Partial, {}};
    std::uint32_t n = 0;
    for (std::size_t i = 4; i < kHeaderBytes; ++i)
        n = (n << 8) | static_cast<unsigned char>(bytes[i]);
    // Even an empty working directory adds its NUL, so encodeHandoff never writes a zero length,
    // and back() below has a byte to read.
    if (n > kHandoffMaxBytes - kHeaderBytes || n == 0)
        return {Status::Invalid, {}};
    if (bytes.size() < kHeaderBytes + n)
        return {Status::Partial, {}};
    if (bytes.size() > kHeaderBytes + n)
        return {Status::Invalid, {}};
    const std::string_view payload = bytes.substr(kHeaderBytes);
    // The closing NUL lets find() succeed for each field: "/a\0x\0\0" yields cwd "/a" and the
    // arguments "x" and "".
    if (payload.back() != '\0')
        return {Status::Invalid, {}};

    HandoffParse parsed{Status::Complete, {}};
    std::size_t begin = 0;
    bool first = true;
    while (begin < payload.size()) {
        const std::size_t end = payload.find('\0', begin);
        std::string field(payload.substr(begin, end - begin));
        if (first)
            parsed.start.cwd = std::move(field);
        else
            parsed.start.args.push_back(std::move(field));
        first = false;
        begin = end + 1;
    }
    return parsed;
}

std::string handoffMessage(const SecondStart &start)
{
    if (auto whole = encodeHandoff(start))
        return *whole;
    const bool hidden = decideHidden(start.args);
    SecondStart compact{{start.args.empty() ? std::string() : start.args[0]}, start.cwd};
    if (auto file = decideStartupFile(start.args))
        compact.args.push_back(*file);
    if (hidden)
        compact.args.push_back("--hidden");
    if (auto shorter = encodeHandoff(compact))
        return *shorter;
    // At most 1 + 9 = 10 payload bytes, so the last encoding always has a value.
    SecondStart bare;
    if (hidden)
        bare.args.push_back("--hidden");
    return *encodeHandoff(bare);
}

} // namespace qb
