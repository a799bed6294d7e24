#pragma once

// The page's side of a relay for the relay tests: it takes the relay's events and answers them
// through the respond command, from a thread of its own, as the page does.

#include "lib/command_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qbtest {

/// What the relay handed to the page.
struct RelayRequest {
    std::string id;
    std::string payload;
    std::string route; ///< "" where the event names no route
};

class RelayFakePage {
public:
    /// The page's answer to a request (null: none), or nullopt to hold it for the test.
    using Answerer = std::function<std::optional<qb::json>(const RelayRequest &)>;

    /// Takes `event` and answers through `respondCommand` of `table`, as `answerer` says.
    RelayFakePage(qb::CommandTable &table, std::string event, std::string respondCommand, Answerer answerer)
        : m_table(table), m_event(std::move(event)), m_respondCommand(std::move(respondCommand)),
          m_answerer(std::move(answerer)), m_thread([this] { run(); })
    {
    }
    ~RelayFakePage()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    RelayFakePage(const RelayFakePage &) = delete;
    RelayFakePage &operator=(const RelayFakePage &) = delete;

    /// The relay's emitter: records the event for the page's thread.
    bool onEvent(const std::string &name, const qb::json &payload)
    {
        EXPECT_EQ(name, m_event);
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({payload.at("id").get<std::string>(), payload.at("payload").get<std::string>(),
                               payload.contains("route") ? payload.at("route").get<std::string>() : std::string()});
            m_last = m_queue.back();
        }
        m_wake.notify_all();
        return true;
    }

    /// Off: every request is held for the test, whatever the answerer says.
    void setAutoAnswer(bool on) { m_autoAnswer = on; }

    /// The next request held back, or none within `limit`.
    std::optional<RelayRequest> nextHeld(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        if (!m_wake.wait_for(lock, limit, [&] { return !m_held.empty(); }))
            return std::nullopt;
        RelayRequest r = m_held.front();
        m_held.pop_front();
        return r;
    }

    /// The latest request that reached the page.
    std::optional<RelayRequest> last()
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

    /// Calls the respond command as the page would; the failure text, or none.
    std::optional<std::string> respond(const std::string &id, const qb::json &payload)
    {
        std::optional<std::string> failure;
        bool answered = false;
        qb::CommandCall call{m_respondCommand, qb::json{{"id", id}, {"payload", payload}}, {},
                             qb::Reply([&](bool ok, const std::string &text) {
                                 answered = true;
                                 if (!ok)
                                     failure = text;
                             })};
        m_table.find(m_respondCommand)->body(call);
        EXPECT_TRUE(answered);
        return failure;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_done || !m_queue.empty(); });
            if (m_done)
                return;
            RelayRequest r = m_queue.front();
            m_queue.pop_front();
            const auto answer = m_autoAnswer ? m_answerer(r) : std::nullopt;
            if (!answer) {
                m_held.push_back(r);
                m_wake.notify_all();
                continue;
            }
            lock.unlock();
            const auto failure = respond(r.id, *answer);
            EXPECT_FALSE(failure) << *failure;
            lock.lock();
        }
    }

    qb::CommandTable &m_table;
    const std::string m_event;
    const std::string m_respondCommand;
    const Answerer m_answerer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<RelayRequest> m_queue;
    std::deque<RelayRequest> m_held;
    std::optional<RelayRequest> m_last;
    std::atomic<bool> m_autoAnswer{true};
    bool m_done = false;
    std::thread m_thread;
};

/// Runs command `name` of `table`; its value, or its failure text. Without `ok`, a failure fails the test.
inline qb::json callCommand(qb::CommandTable &table, const std::string &name, const qb::json &args, bool *ok = nullptr)
{
    qb::json result;
    bool success = false;
    qb::CommandCall call{name, args, {}, qb::Reply([&](bool s, const std::string &text) {
                             success = s;
                             result = s ? qb::json::parse(text) : qb::json(text);
                         })};
    table.find(name)->body(call);
    if (ok)
        *ok = success;
    else
        EXPECT_TRUE(success) << result;
    return result;
}

} // namespace qbtest
