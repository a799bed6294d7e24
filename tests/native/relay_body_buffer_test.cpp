#include "relay/body_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qb::relay::BodyBuffer;

constexpr std::size_t kLargestBody = 8388608;

TEST(RelayBodyBuffer, AnAnnouncedLengthReservesNothingUpFront)
{
    // 64 peers announce the largest body and send a few bytes each: what they cost follows what
    // they sent, not the 512 MiB they announced.
    std::vector<BodyBuffer> peers;
    peers.reserve(64);
    for (int i = 0; i < 64; ++i) {
        peers.emplace_back(kLargestBody);
        EXPECT_EQ(peers.back().capacity(), 0u);
        peers.back().append("{\"jsonrpc\"");
    }
    std::size_t reserved = 0;
    for (const auto &peer : peers)
        reserved += peer.capacity();
    EXPECT_LE(reserved, 64u * 16);
}

TEST(RelayBodyBuffer, GrowsWithTheBytesAndNeverPastTheAnnouncedLength)
{
    const struct Case {
        const char *name;
        std::size_t length;
        std::size_t first; // bytes that came with the head
        std::size_t chunk; // then reads of this size
    } kCases[] = {
        {"largest body in socket reads", kLargestBody, 0, 8192},
        {"odd start below a power of two", kLargestBody, 5000, 8192},
        {"length not a power of two", 1000003, 17, 4096},
        {"everything with the head", 300, 300, 1},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        for (std::size_t i = 0; i < c.length; ++i)
            expected.push_back(static_cast<char>('a' + i % 26));
        BodyBuffer body(c.length);
        std::size_t at = body.append(std::string_view(expected).substr(0, c.first));
        while (!body.complete()) {
            at += body.append(std::string_view(expected).substr(at, c.chunk));
            ASSERT_LE(body.capacity(), c.length);
            ASSERT_LE(body.capacity(), std::max<std::size_t>(2 * body.size(), c.chunk));
        }
        EXPECT_EQ(body.remaining(), 0u);
        EXPECT_EQ(body.bytes(), expected);
        body.clear();
        EXPECT_EQ(body.capacity(), 0u);
    }
}

TEST(RelayBodyBuffer, BytesPastTheAnnouncedLengthAreNotTaken)
{
    BodyBuffer body(4);
    EXPECT_EQ(body.append("ab"), 2u);
    EXPECT_EQ(body.append("cdGET / HTTP/1.1"), 2u);
    EXPECT_EQ(body.append("x"), 0u);
    EXPECT_TRUE(body.complete());
    EXPECT_EQ(body.bytes(), "abcd");
    EXPECT_EQ(body.capacity(), 4u);
}

} // namespace
