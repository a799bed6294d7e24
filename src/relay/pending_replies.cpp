#include "relay/pending_replies.h"

namespace qb::relay {

ReplySender::ReplySender(std::shared_ptr<detail::ReplyChannel> channel) : m_channel(std::move(channel)) {}

ReplySender &ReplySender::operator=(ReplySender &&other) noexcept
{
    if (this != &other) {
        close();
        m_channel = std::move(other.m_channel);
    }
    return *this;
}

ReplySender::~ReplySender() { close(); }

void ReplySender::close()
{
    if (!m_channel)
        return;
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->senderGone = true;
    }
    m_channel->ready.notify_all();
    m_channel.reset();
}

bool ReplySender::send(PageAnswer answer)
{
    if (!m_channel)
        return false;
    {
        std::lock_guard lock(m_channel->mutex);
        if (m_channel->receiverGone)
            return false;
        m_channel->answer = std::move(answer);
    }
    m_channel->ready.notify_all();
    return true;
}

ReplyReceiver::ReplyReceiver(std::shared_ptr<detail::ReplyChannel> channel) : m_channel(std::move(channel)) {}

ReplyReceiver::~ReplyReceiver()
{
    if (!m_channel)
        return;
    std::lock_guard lock(m_channel->mutex);
    m_channel->receiverGone = true;
}

ReplyReceiver::Outcome ReplyReceiver::wait(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_channel->mutex);
    const bool woke = m_channel->ready.wait_for(lock, limit, [&] { return m_channel->answer || m_channel->senderGone; });
    if (m_channel->answer)
        return std::move(*m_channel->answer);
    if (!woke)
        return TimedOut{};
    return Closed{};
}

ReplyChannelPair makeReplyChannel()
{
    auto channel = std::make_shared<detail::ReplyChannel>();
    return ReplyChannelPair{ReplySender(channel), ReplyReceiver(channel)};
}

void PendingReplies::insert(const std::string &id, ReplySender sender)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert_or_assign(id, std::move(sender));
}

std::optional<ReplySender> PendingReplies::take(const std::string &id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return std::nullopt;
    ReplySender sender = std::move(it->second);
    m_entries.erase(it);
    return sender;
}

void PendingReplies::closeAll()
{
    std::unordered_map<std::string, ReplySender> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_entries);
    }
    // The senders close here, outside the lock.
}

std::size_t PendingReplies::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace qb::relay
