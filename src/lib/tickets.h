#pragma once

#include "lib/result.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <variant>

namespace qb {

/// One-time tickets for GETs of the program's own scheme, the page's way to take large contents
/// as bytes instead of as text inside the channel's JSON. A ticket is random, answers one request
/// only, expires after a few seconds and serves only pages of the program's own origin. Tickets
/// are secrets: no ticket and no ticket URL is ever written to standard error or the run log.
///
/// GUI thread only: the commands that issue tickets and the scheme handler that redeems them
/// both run there.
class Tickets {
public:
    using Clock = std::chrono::steady_clock;

    /// A file ticket: long enough for the page to send its request after the answer that carries
    /// the URL, even while it is busy; short enough that a ticket left unused is soon worthless.
    static constexpr std::chrono::milliseconds kLifetime{10000};
    /// A contents ticket carries a request or answer the page has not seen yet. The page fetches
    /// it as soon as its thread runs again, which can be many seconds while it lays out a huge
    /// document; expiring sooner than the relays' longest wait would drop a request unanswered.
    static constexpr std::chrono::milliseconds kContentsLifetime{120000};
    /// Unredeemed tickets kept at most; the oldest go first.
    static constexpr std::size_t kMaxOutstanding = 256;

    /// A file to read when the ticket is redeemed, with the checks made again then.
    struct ReadFile {
        std::string path;
    };
    /// Contents already made: a large command answer or event payload, as JSON text.
    struct Json {
        QByteArray text;
    };
    using Entry = std::variant<ReadFile, Json>;

    explicit Tickets(std::chrono::milliseconds lifetime = kLifetime,
                     std::chrono::milliseconds contentsLifetime = kContentsLifetime,
                     std::function<Clock::time_point()> now = &Clock::now);

    /// The URL the page fetches, on the program's own origin. A file ticket's URL names the path
    /// as well; a request that names another path is refused.
    QUrl issue(Entry entry);

    /// The entry of a request for `url` made by a page of `initiator`. A ticket is spent by its
    /// first request, whatever the outcome. Every refusal answers ticketRefusedText.
    Result<Entry> redeem(const QUrl &url, const QUrl &initiator);

    /// Whether `url` is a ticket's address (valid or not), which the asset store never serves.
    static bool isTicketUrl(const QUrl &url);

    std::size_t outstanding() const { return m_entries.size(); }

private:
    struct Stored {
        Entry entry;
        Clock::time_point expires;
        std::list<std::string>::iterator order;
    };
    void dropExpired(Clock::time_point now);
    void erase(std::unordered_map<std::string, Stored>::iterator it);

    std::chrono::milliseconds m_lifetime;
    std::chrono::milliseconds m_contentsLifetime;
    std::function<Clock::time_point()> m_now;
    std::unordered_map<std::string, Stored> m_entries; ///< ticket -> what it serves
    std::list<std::string> m_order;                    ///< tickets, oldest first
};

/// The refusal of a ticket that is unknown, spent, expired, for another path or presented by a
/// page of another origin: the permission text that every file-system refusal takes.
std::string ticketRefusedText();

} // namespace qb
