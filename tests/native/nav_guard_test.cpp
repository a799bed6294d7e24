/*
 * Checks navigationAllowed against one table that pairs an address and the frame it would load in
 * with the expected decision. The rows share no state, so a new rule needs only a new row.
 */
#include "nav/nav_guard.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

using qb::nav::NavTarget;

TEST(NavGuard, Decisions)
{
    const struct Case {
        const char *name;
        const char *url;
        NavTarget target;
        bool allowed;
    } kCases[] = {
        {"the page itself", "quillbook-app://local/index.html", NavTarget::MainFrame, true},
        {"a reload with a fragment and a query", "quillbook-app://local/index.html?x=1#top", NavTarget::MainFrame, true},
        {"scheme and host in capitals are the same origin", "QUILLBOOK-APP://LOCAL/index.html", NavTarget::MainFrame, true},
        {"an empty frame", "about:blank", NavTarget::MainFrame, true},
        {"own origin in a sub-frame", "quillbook-app://local/print.html", NavTarget::SubFrame, true},
        {"a srcdoc sub-frame", "about:srcdoc", NavTarget::SubFrame, true},
        {"srcdoc is no page of its own", "about:srcdoc", NavTarget::MainFrame, false},
        {"other about pages", "about:settings", NavTarget::MainFrame, false},
        {"own scheme, other host", "quillbook-app://evil/index.html", NavTarget::MainFrame, false},
        {"own scheme with a port", "quillbook-app://local:8080/index.html", NavTarget::MainFrame, false},
        {"the pairing link's scheme", "quillbook://pair?code=123456", NavTarget::MainFrame, false},
        {"a web address", "https://example.com/", NavTarget::MainFrame, false},
        {"plain http named like the host", "http://local/index.html", NavTarget::MainFrame, false},
        {"loopback", "http://127.0.0.1:8080/", NavTarget::MainFrame, false},
        {"a mail address", "mailto:someone@example.com", NavTarget::MainFrame, false},
        {"a local file", "file:///etc/passwd", NavTarget::MainFrame, false},
        {"script", "javascript:alert(1)", NavTarget::MainFrame, false},
        {"inline data", "data:text/html,<script>alert(1)</script>", NavTarget::MainFrame, false},
        {"a blob of the page", "blob:quillbook-app://local/2d7c", NavTarget::MainFrame, false},
        {"Qt's resources", "qrc:/index.html", NavTarget::MainFrame, false},
        {"a web address in a sub-frame", "https://example.com/", NavTarget::SubFrame, false},
        {"a file in a sub-frame", "file:///etc/passwd", NavTarget::SubFrame, false},
        {"an empty address", "", NavTarget::MainFrame, false},
        {"a new window on the page's own origin", "quillbook-app://local/index.html", NavTarget::NewWindow, false},
        {"a blank new window", "about:blank", NavTarget::NewWindow, false},
        {"a new window on the web", "https://example.com/", NavTarget::NewWindow, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // The guard sees a parsed QUrl, not the text. QUrl keeps scheme and host in lower case, so
        // the row in capitals reaches it as the page's own origin.
        EXPECT_EQ(qb::nav::navigationAllowed(QUrl(QString::fromUtf8(c.url)), c.target), c.allowed) << c.url;
    }
}

} // namespace
