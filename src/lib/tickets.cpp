/*
 * Hands out random one-time tickets as URLs and trades each back for its entry. Issuing drops
 * expired tickets and evicts the oldest to make room; redeeming removes the entry before checking
 * origin, expiry and path, so a refused attempt spends the ticket too. The map and the order list
 * hold the same tickets, tied by the iterator in Stored, and removals go through erase to keep
 * them in step.
 */
#include "lib/tickets.h"

#include "lib/origin.h"
#include "platform/os_error.h"

#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>
#include <optional>
#include <cerrno>

namespace qb {

namespace {

// Never an asset's key: the stored front end has no name that begins with a dot.
constexpr char kTicketPrefix[] = "/.ticket/";
constexpr std::size_t kTicketBytes = 32;
constexpr char kPathKey[] = "path";

std::string newTicket()
{
    // Eight 32-bit words make 32 bytes, which become 64 hexadecimal digits.
    std::array<quint32, kTicketBytes / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray raw(reinterpret_cast<const char *>(words.data()), kTicketBytes);
    return raw.toHex().toStdString();
}

/// The ticket of a ticket URL, or "" when the URL is not one.
std::string ticketOf(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1String(kTicketPrefix)))
        return {};
    // sizeof counts the terminating null, hence the minus one.
    return path.mid(int(sizeof kTicketPrefix) - 1).toStdString();
}

/// The path a file ticket's URL names, decoded to the page's bytes; none when it names none.
std::optional<std::string> pathOf(const QUrl &url)
{
    // The query stays encoded until its items are split, so a path "a&b", sent as a%26b, is not
    // cut at the ampersand.
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    if (!query.hasQueryItem(QLatin1String(kPathKey)))
        return std::nullopt;
    const QString encoded = query.queryItemValue(QLatin1String(kPathKey), QUrl::FullyEncoded);
    return QByteArray::fromPercentEncoding(encoded.toLatin1()).toStdString();
}

} // namespace

std::string ticketRefusedText() { return platform::osErrorText(EACCES); }

Tickets::Tickets(std::chrono::milliseconds lifetime, std::chrono::milliseconds contentsLifetime,
                 std::function<Clock::time_point()> now)
    : m_lifetime(lifetime), m_contentsLifetime(contentsLifetime), m_now(std::move(now))
{
}

bool Tickets::isTicketUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String(kAppScheme) && url.path(QUrl::FullyEncoded).startsWith(QLatin1String(kTicketPrefix));
}

QUrl Tickets::issue(Entry entry)
{
    const auto now = m_now();
    dropExpired(now);
    // Stops one below the limit, leaving room for the new ticket.
    while (m_entries.size() >= kMaxOutstanding)
        erase(m_entries.find(m_order.front()));

    std::string ticket = newTicket();
    QString url = appOrigin() + QLatin1String(kTicketPrefix) + QString::fromLatin1(ticket.c_str());
    if (const auto *file = std::get_if<ReadFile>(&entry))
        url += QLatin1Char('?') + QLatin1String(kPathKey) + QLatin1Char('=') +
               QString::fromLatin1(QByteArray::fromStdString(file->path).toPercentEncoding());
    const auto lifetime = std::holds_alternative<ReadFile>(entry) ? m_lifetime : m_contentsLifetime;
    // The list must take its copy first: std::prev(end()) below has to point at this ticket, and
    // the string is then moved into the map.
    m_order.push_back(ticket);
    m_entries.emplace(std::move(ticket), Stored{std::move(entry), now + lifetime, std::prev(m_order.end())});
    return QUrl(url, QUrl::StrictMode);
}

Result<Tickets::Entry> Tickets::redeem(const QUrl &url, const QUrl &initiator)
{
    const auto now = m_now();
    auto it = isTicketUrl(url) && url.host() == QLatin1String(kAppHost) ? m_entries.find(ticketOf(url)) : m_entries.end();
    if (it == m_entries.end()) {
        dropExpired(now);
        return fail(ticketRefusedText());
    }
    Stored stored = std::move(it->second);
    erase(it);
    // Runs only after erase: an expired ticket would otherwise be removed here first, leaving the
    // iterator dangling.
    dropExpired(now);

    const bool ownPage = isAppOrigin(initiator) && initiator.path().isEmpty();
    // A ticket is refused from the very instant it expires, matching the comparison in
    // dropExpired.
    if (!ownPage || now >= stored.expires)
        return fail(ticketRefusedText());
    const auto path = pathOf(url);
    if (const auto *file = std::get_if<ReadFile>(&stored.entry)) {
        // Compares decoded bytes, so different percent-encodings of the same path match.
        if (!path || *path != file->path)
            return fail(ticketRefusedText());
    } else if (path) {
        return fail(ticketRefusedText());
    }
    return std::move(stored.entry);
}

void Tickets::dropExpired(Clock::time_point now)
{
    // Two lifetimes, so expired tickets need not lead the list; it holds a few hundred at most.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Taken before erase, which invalidates the iterator to the removed element.
        auto next = std::next(it);
        if (it->second.expires <= now)
            erase(it);
        it = next;
    }
}

void Tickets::erase(std::unordered_map<std::string, Stored>::iterator it)
{
    // The list goes first, because its iterator is stored in the map entry that the next line
    // destroys.
    m_order.erase(it->second.order);
    m_entries.erase(it);
}

} // namespace qb
