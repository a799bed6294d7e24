/*
 * Follows tickets from issue, which stores an entry and returns a URL on the application's own
 * origin, to redeem, which trades that URL and the asking page's address for the entry. A ticket
 * is good for one attempt, successful or not, and only within its lifetime, which the constructor
 * takes separately for files and for contents. Tests about time pass in a hand-moved clock, so
 * nothing sleeps and limits can be hit exactly. The number of stored tickets is bounded as well,
 * and outstanding makes that visible.
 */
#include "lib/origin.h"
#include "lib/tickets.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <set>
#include <string>

namespace {

using qb::Tickets;
using namespace std::chrono_literals;

/// A clock the test moves by hand.
struct ManualClock {
    Tickets::Clock::time_point now{};
    std::function<Tickets::Clock::time_point()> source()
    {
        // The function keeps a pointer to this clock, so the clock must outlive the Tickets that
        // uses it and must not be moved; the tests declare it first.
        return [this] { return now; };
    }
};

const QUrl kOwnPage(qb::appOrigin());

// Swaps the whole query and leaves the ticket part in the URL's path alone. The path is
// percent-encoded before it is added, so & or # in it cannot end the value, and the encoded form
// is pure ASCII, so fromLatin1 loses nothing.
QUrl withPath(QUrl url, const QString &path)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(path.toUtf8().toPercentEncoding()));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// Puts the kind in front of the content, so one string comparison checks both.
std::string textOf(const Tickets::Entry &entry)
{
    if (const auto *file = std::get_if<Tickets::ReadFile>(&entry))
        return "file:" + file->path;
    return "json:" + std::get<Tickets::Json>(entry).text.toStdString();
}

TEST(Tickets, AddressesAreRandomOnTheOwnOriginAndNameTheFile)
{
    Tickets tickets;
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QUrl url = tickets.issue(Tickets::Json{"{}"});
        EXPECT_TRUE(qb::isAppOrigin(url)) << url.toString().toStdString();
        EXPECT_TRUE(Tickets::isTicketUrl(url));
        // 32 random bytes in hexadecimal after the route.
        EXPECT_EQ(url.path().size(), int(std::string("/.ticket/").size()) + 64);
        seen.insert(url.path());
    }
    // The set drops duplicates, so 50 entries mean that no two addresses were the same.
    EXPECT_EQ(seen.size(), 50u);

    // The path survives the address byte for byte, also with characters a URL must escape.
    const std::string odd = "/tmp/a b/%41?#&=+/文.md";
    // The literal %41 would turn into A if the path were decoded twice, and an unescaped # would
    // cut it short.
    const QUrl url = tickets.issue(Tickets::ReadFile{odd});
    const auto entry = tickets.redeem(url, kOwnPage);
    ASSERT_TRUE(entry.ok()) << entry.error();
    EXPECT_EQ(textOf(entry.value()), "file:" + odd);
    EXPECT_FALSE(Tickets::isTicketUrl(QUrl(qb::appOrigin() + "/index.html")));
}

TEST(Tickets, EachMisuseIsRefusedWithThePermissionText)
{
    ManualClock clock;
    Tickets tickets(10s, 10s, clock.source());
    const std::string refused = qb::ticketRefusedText();
    EXPECT_EQ(refused, "Permission denied (os error 13)");

    const struct Case {
        const char *name;
        // Called inside the loop, so a ticket is issued only when its case runs. Issued up front,
        // later tickets would already be outdated by the case that moves the clock.
        std::function<std::pair<QUrl, QUrl>()> request; ///< issues, then answers {URL, initiator}
    } kCases[] = {
        {"spent by an earlier request",
         [&] {
             const QUrl url = tickets.issue(Tickets::ReadFile{"/a"});
             EXPECT_TRUE(tickets.redeem(url, kOwnPage).ok());
             return std::pair{url, kOwnPage};
         }},
        {"expired",
         [&] {
             const QUrl url = tickets.issue(Tickets::ReadFile{"/a"});
             // Exactly the lifetime is already too late: a 10 s ticket is refused at 10 s.
             clock.now += 10s;
             return std::pair{url, kOwnPage};
         }},
        {"for another path", [&] { return std::pair{withPath(tickets.issue(Tickets::ReadFile{"/a"}), "/etc/shadow"), kOwnPage}; }},
        {"a file ticket without its path",
         [&] {
             QUrl url = tickets.issue(Tickets::ReadFile{"/a"});
             url.setQuery(QString());
             return std::pair{url, kOwnPage};
         }},
        {"contents asked for with a path", [&] { return std::pair{withPath(tickets.issue(Tickets::Json{"{}"}), "/a"), kOwnPage}; }},
        {"from a page of another origin",
         [&] { return std::pair{tickets.issue(Tickets::ReadFile{"/a"}), QUrl("https://example.org")}; }},
        {"from a page with no origin of its own", [&] { return std::pair{tickets.issue(Tickets::Json{"{}"}), QUrl("null")}; }},
        {"from our scheme on another port",
         [&] { return std::pair{tickets.issue(Tickets::Json{"{}"}), QUrl(qb::appOrigin() + ":8080")}; }},
        {"made up", [&] { return std::pair{QUrl(qb::appOrigin() + "/.ticket/" + QString(64, QLatin1Char('0'))), kOwnPage}; }},
        {"on another host",
         [&] {
             QUrl url = tickets.issue(Tickets::Json{"{}"});
             // The ticket in the path stays genuine, so the host alone is what gets this request
             // refused.
             url.setHost(QStringLiteral("elsewhere"));
             return std::pair{url, kOwnPage};
         }},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto [url, initiator] = c.request();
        const auto entry = tickets.redeem(url, initiator);
        ASSERT_FALSE(entry.ok());
        // The same text for every cause, so the page cannot tell from it which check failed.
        EXPECT_EQ(entry.error(), refused);
    }
}

TEST(Tickets, AFailedAttemptSpendsTheTicket)
{
    Tickets tickets;
    const QUrl url = tickets.issue(Tickets::ReadFile{"/a"});
    EXPECT_FALSE(tickets.redeem(url, QUrl("https://example.org")).ok());
    // The page of our own origin comes too late: whoever saw the address first spent it.
    EXPECT_FALSE(tickets.redeem(url, kOwnPage).ok());
    EXPECT_EQ(tickets.outstanding(), 0u);
}

TEST(Tickets, ContentsWaitForABusyPageLongerThanFiles)
{
    // A page that lays out a huge document may not run for many seconds; the request it has not
    // fetched yet must still be there when it does, while a file ticket is soon worthless.
    ManualClock clock;
    Tickets tickets(10s, Tickets::kContentsLifetime, clock.source());
    const QUrl contents = tickets.issue(Tickets::Json{"request"});
    const QUrl file = tickets.issue(Tickets::ReadFile{"/a"});
    // Past the 10 s of the file ticket, yet within kContentsLifetime, which must stay above 30 s
    // for this test to hold.
    clock.now += 30s;
    EXPECT_FALSE(tickets.redeem(file, kOwnPage).ok());
    const auto kept = tickets.redeem(contents, kOwnPage);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(textOf(kept.value()), "json:request");

    const QUrl late = tickets.issue(Tickets::Json{"late"});
    // The late ticket was issued at 30 s, so its age is now exactly the lifetime, which counts as
    // expired.
    clock.now += Tickets::kContentsLifetime;
    EXPECT_FALSE(tickets.redeem(late, kOwnPage).ok());
}

TEST(Tickets, UnusedTicketsDoNotPileUp)
{
    ManualClock clock;
    Tickets tickets(10s, 10s, clock.source());
    const QUrl first = tickets.issue(Tickets::Json{"first"});
    const QUrl young = tickets.issue(Tickets::Json{"young"});
    // Still under the 10 s lifetime, so a ticket missing further down was pushed out by number and
    // not by age.
    clock.now += 9s;
    // Two tickets are already stored, so kMaxOutstanding - 2 more reach the limit exactly without
    // passing it.
    for (std::size_t i = 0; i < Tickets::kMaxOutstanding - 2; ++i)
        tickets.issue(Tickets::Json{"filler"});
    EXPECT_EQ(tickets.outstanding(), Tickets::kMaxOutstanding);
    // One more pushes out the oldest.
    tickets.issue(Tickets::Json{"one more"});
    EXPECT_EQ(tickets.outstanding(), Tickets::kMaxOutstanding);
    EXPECT_FALSE(tickets.redeem(first, kOwnPage).ok());
    // Both early tickets were issued at the same clock time, so the order of issue decides which
    // is oldest: first goes and young stays.
    const auto kept = tickets.redeem(young, kOwnPage);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(textOf(kept.value()), "json:young");

    // Expired tickets go at the next issue, holding no contents any longer.
    clock.now += 10s;
    tickets.issue(Tickets::Json{"fresh"});
    // The clock stands at 19 s and the fillers date from 9 s, so all of them have just expired and
    // only the fresh ticket is left.
    EXPECT_EQ(tickets.outstanding(), 1u);
}

} // namespace
