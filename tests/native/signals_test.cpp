#include "platform/signals.h"

#include "qt_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdlib>

namespace {

// Each case runs in a child process: the handlers stay installed for the life of a process.
TEST(TerminationSignals, EachSignalReachesTheHandlerOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct Case {
        const char *name;
        int sent[3];
        int count;
    } kCases[] = {
        {"one", {SIGTERM, 0, 0}, 1},
        // Two that arrive before the event loop looks must count as two: the second one quits.
        {"two at once", {SIGTERM, SIGTERM, 0}, 2},
        {"what a logout and a terminal send", {SIGHUP, SIGINT, SIGTERM}, 3},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                QApplication &app = qbtest::ensureApp();
                int seen = 0;
                qb::platform::handleTerminationSignals(&app, [&] { ++seen; });
                for (int sig : c.sent)
                    if (sig != 0)
                        std::raise(sig);
                // Whatever the loop delivers within the span is the count.
                QTimer::singleShot(200, &app, [&] { std::_Exit(seen); });
                QTimer::singleShot(20000, &app, [] { std::_Exit(100); });
                app.exec();
                std::_Exit(101);
            },
            ::testing::ExitedWithCode(c.count), "");
    }
}

} // namespace
