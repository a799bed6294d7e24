#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace qb::relay {

/// The page's answer to one request: a text, or null for a notification.
using PageAnswer = std::optional<std::string>;

namespace detail {
struct ReplyChannel {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<PageAnswer> answer;
    bool senderGone = false;
    bool receiverGone = false;
};
} // namespace detail

/// The sending end of a channel that carries one answer. Dropping it unsent closes the channel.
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<detail::ReplyChannel> channel);
    ReplySender(ReplySender &&other) noexcept = default;
    ReplySender &operator=(ReplySender &&other) noexcept;
    ReplySender(const ReplySender &) = delete;
    ReplySender &operator=(const ReplySender &) = delete;
    ~ReplySender();

    /// False when the waiting side is gone.
    bool send(PageAnswer answer);

private:
    void close();

    std::shared_ptr<detail::ReplyChannel> m_channel;
};

/// The waiting end.
class ReplyReceiver {
public:
    struct TimedOut {};
    struct Closed {};
    using Outcome = std::variant<PageAnswer, TimedOut, Closed>;

    explicit ReplyReceiver(std::shared_ptr<detail::ReplyChannel> channel);
    ReplyReceiver(ReplyReceiver &&other) noexcept = default;
    ReplyReceiver(const ReplyReceiver &) = delete;
    ReplyReceiver &operator=(const ReplyReceiver &) = delete;
    ~ReplyReceiver();

    Outcome wait(std::chrono::milliseconds limit);

private:
    std::shared_ptr<detail::ReplyChannel> m_channel;
};

struct ReplyChannelPair {
    ReplySender sender;
    ReplyReceiver receiver;
};
ReplyChannelPair makeReplyChannel();

/// Request id to the sending end of its channel. The mutex is held only to insert or remove one
/// entry, never while anyone waits.
class PendingReplies {
public:
    void insert(const std::string &id, ReplySender sender);
    /// The entry's sending end, now out of the map; none when the id is not waiting.
    std::optional<ReplySender> take(const std::string &id);
    /// Drops every entry, which closes their channels and wakes their waiters.
    void closeAll();
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, ReplySender> m_entries;
};

} // namespace qb::relay
