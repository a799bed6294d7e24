/*
 * Exercises WindowControl with real widgets, a fake desktop and a recorded page callback: closing,
 * hiding, quitting and the tray menu. A request enters through the widget, the menu or a signal,
 * and the control then hides the window, closes it, or sends tray-quit to the page and lets a
 * fallback close it later. The fixture owns the control, its window and the recorded events, and
 * makeControl() replaces the first two within a test. The quit and close-to-tray flags are
 * process-wide, so cases set them before acting. Outcomes that depend on the fallback are awaited
 * by serving the event loop.
 */
#include "lib/app_flags.h"
#include "lib/tray.h"
#include "lib/window_control.h"

#include "fake_desktop.h"
#include "qt_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qb::WindowControl;

/// Serves the event loop until `done` holds; bounded so that a missing close fails the test
/// instead of hanging it.
bool serveUntil(const std::function<bool()> &done)
{
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < limit) {
        // processEvents() does not wait for new events, so the short sleep keeps the loop from
        // spinning at full load while timers run down.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// Used to show that something does not happen: there is no early exit, so the span must be clearly
// longer than the fallback under test, as 150ms is against 30ms or 60ms.
void serveFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
}

class WindowControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qbtest::ensureApp();
        qb::QUIT_REQUESTED.store(false);
        qb::CLOSE_TO_TRAY.store(true);
        makeControl(20ms);
    }
    void TearDown() override
    {
        // The control goes first because it was handed the raw window pointer and a callback into
        // this fixture.
        control.reset();
        window.reset();
        qb::QUIT_REQUESTED.store(false);
        qb::CLOSE_TO_TRAY.store(true);
    }

    // Starts over with a fresh control and window, dropping the old control first for the same
    // reason as in TearDown(). The recorded events, pageListens and the flags are left alone, so a
    // loop that calls this per case has to clear or set what it depends on.
    void makeControl(std::chrono::milliseconds fallback)
    {
        control.reset();
        window = std::make_unique<QWidget>();
        // The test's own application must not end when a test window closes.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        control = std::make_unique<WindowControl>(
            [this](const std::string &name, const qb::json &payload) {
                events.emplace_back(name, payload);
                return pageListens;
            },
            &desktop, fallback);
        control->setMainWindow(window.get());
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkGreen);
        control->setTrayIcon(QIcon(pixmap));
        window->show();
    }

    // Finds an entry by its object name, such as quit. It returns null as long as there is no
    // menu, so tests call setup_tray() first; they may ignore its result, because the menu is
    // there even when no tray host is running.
    QAction *menuItem(const char *id) const
    {
        QMenu *menu = control->tray().menu();
        return menu ? menu->findChild<QAction *>(QString::fromLatin1(id)) : nullptr;
    }

    qbtest::FakeDesktop desktop;
    std::vector<std::pair<std::string, qb::json>> events;
    // What the callback returns to the control: false stands for no page listening, and a quit
    // then closes without waiting.
    bool pageListens = true;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<WindowControl> control;
};

TEST_F(WindowControlTest, CloseRequestHidesToATrayIconOrAsksThePageToQuit)
{
    enum class Outcome { Hides, AsksThePage, Closes };
    const struct Case {
        const char *name;
        bool closeToTray;
        bool tray;
        bool quitRequested;
        // Follows from the three inputs: a requested quit gives Closes; otherwise close-to-tray
        // together with an icon gives Hides, and the remaining combinations give AsksThePage. With
        // (true, false, false) the missing icon rules out hiding, so the page is asked.
        Outcome outcome;
    } kCases[] = {
        {"close to tray hides to the icon", true, true, false, Outcome::Hides},
        {"close to tray without an icon would strand the window", true, false, false, Outcome::AsksThePage},
        {"close to tray off", false, true, false, Outcome::AsksThePage},
        {"close to tray off and no icon", false, false, false, Outcome::AsksThePage},
        {"quitting overrides close to tray", true, true, true, Outcome::Closes},
        {"quitting with close to tray off", false, false, true, Outcome::Closes},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // A fallback of 10s stays out of the way while the case is checked.
        makeControl(10s);
        events.clear();
        control->setTrayProbe([&] { return c.tray; });
        qb::CLOSE_TO_TRAY.store(c.closeToTray);
        qb::QUIT_REQUESTED.store(c.quitRequested);
        // QWidget::close() returns false when the close event is refused, which covers both hiding
        // and asking the page.
        EXPECT_EQ(window->close(), c.outcome == Outcome::Closes);
        EXPECT_EQ(window->isVisible(), c.outcome == Outcome::AsksThePage) << "the page decides while the window stays";
        EXPECT_EQ(control->mainWindow() == nullptr, c.outcome == Outcome::Closes);
        EXPECT_EQ(qb::QUIT_REQUESTED.load(), c.quitRequested) << "a close request never sets the flag";
        EXPECT_EQ(control->quitPending(), c.outcome == Outcome::AsksThePage);
        ASSERT_EQ(events.size(), c.outcome == Outcome::AsksThePage ? 1u : 0u);
        if (!events.empty()) {
            EXPECT_EQ(events[0].first, "tray-quit");
        }
        // A window that went to the tray comes back; a closed one does not.
        control->show_main_window();
        EXPECT_EQ(window->isVisible(), c.outcome != Outcome::Closes);
    }
}

TEST_F(WindowControlTest, CloseAppQuitsAndTheWindowIsGoneAfterwards)
{
    ASSERT_TRUE(control->close_app());
    EXPECT_TRUE(qb::QUIT_REQUESTED.load());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(control->mainWindow(), nullptr);

    auto hidden = control->hide_main_window();
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), "main window not found");
    auto closed = control->close_app();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "main window not found");
}

TEST_F(WindowControlTest, HideAndShowRestoresAndActivates)
{
    // Without an icon to come back through, hiding is refused.
    control->setTrayProbe([] { return false; });
    auto refused = control->hide_main_window();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "no tray icon: a hidden window could not be brought back");
    EXPECT_TRUE(window->isVisible());

    control->setTrayProbe([] { return true; });
    ASSERT_TRUE(control->hide_main_window());
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(control->mainWindow(), nullptr) << "hiding keeps the window";
    // Minimized while hidden, so a plain show() would bring it back still minimized;
    // show_main_window() has to clear that state as well.
    window->setWindowState(Qt::WindowMinimized);
    control->show_main_window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
}

TEST_F(WindowControlTest, TrayQuitGivesThePageTimeThenClosesOnItsOwn)
{
    control->on_tray_menu_event("quit");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "tray-quit");
    EXPECT_TRUE(events[0].second.is_null());
    EXPECT_TRUE(window->isVisible()) << "the page is asked first";
    EXPECT_FALSE(qb::QUIT_REQUESTED.load());

    // A page that never answers: the fallback quits, whatever close-to-tray says.
    EXPECT_TRUE(serveUntil([&] { return control->mainWindow() == nullptr; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(qb::QUIT_REQUESTED.load());
}

TEST_F(WindowControlTest, TrayQuitFallbackStandsDownWhenThePageQuits)
{
    makeControl(30ms);
    control->on_tray_menu_event("quit");
    // The page's close_app sets the flag; here the window is kept open to see that the fallback
    // leaves it alone.
    qb::QUIT_REQUESTED.store(true);
    serveFor(150ms);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(control->mainWindow(), nullptr);
}

TEST_F(WindowControlTest, TrayQuitWithoutAPageClosesAtOnce)
{
    // The callback still records the request but returns false, and the control closes within the
    // same call: no event loop is served in this test.
    pageListens = false;
    control->on_tray_menu_event("quit");
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(qb::QUIT_REQUESTED.load());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(control->mainWindow(), nullptr);
}

TEST_F(WindowControlTest, APageThatStopsItsQuitKeepsTheWindowAndShowsIt)
{
    const struct Case {
        const char *name;
        // Takes the control as an argument because makeControl() builds a new one per case, after
        // this table exists.
        std::function<void(WindowControl &)> ask;
    } kCases[] = {
        {"the tray's quit", [](WindowControl &w) { w.on_tray_menu_event("quit"); }},
        {"the close button", [](WindowControl &w) { w.mainWindow()->close(); }},
        {"a termination signal", [](WindowControl &w) { w.on_termination_signal(); }},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        makeControl(60ms);
        events.clear();
        // With close-to-tray off and no quit requested, the close button asks the page just as the
        // other two do; with it on, the presence of a tray would decide.
        qb::CLOSE_TO_TRAY.store(false);
        c.ask(*control);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "tray-quit");
        EXPECT_TRUE(control->quitPending());
        // Asked again while the page is at it: nothing new.
        control->request_quit();
        EXPECT_EQ(events.size(), 1u);

        // Meanwhile the user had hidden it; the stop brings it to the front.
        window->hide();
        control->cancel_quit();
        EXPECT_FALSE(control->quitPending());
        EXPECT_TRUE(window->isVisible());
        // Longer than the 60ms fallback, so one that was still running after cancel_quit() would
        // have closed the window by the end of this.
        serveFor(150ms);
        EXPECT_TRUE(window->isVisible()) << "the fallback stood down";
        EXPECT_NE(control->mainWindow(), nullptr);
        EXPECT_FALSE(qb::QUIT_REQUESTED.load());

        // A later request asks the page again, with a fallback of its own.
        control->request_quit();
        EXPECT_EQ(events.size(), 2u);
        EXPECT_TRUE(serveUntil([&] { return control->mainWindow() == nullptr; }));
        // The fallback set the flag and makeControl() does not clear it; left on, the next case
        // would close at once instead of asking the page.
        qb::QUIT_REQUESTED.store(false);
    }
}

TEST_F(WindowControlTest, TrayMenuWithoutATray)
{
    // No probe is set here, so the control's own check for a tray decides; a running tray host
    // would turn the expected failure into a success.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a tray host is running";
    desktop.autostart = true;
    auto tray = control->setup_tray();
    ASSERT_FALSE(tray);
    EXPECT_EQ(tray.error(), "no system tray is available");
    EXPECT_EQ(control->tray().icon(), nullptr);

    // With no icon to come back through, closing does not hide: it asks the page to quit.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(control->mainWindow(), nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "tray-quit");
}

TEST_F(WindowControlTest, TrayMenuEntries)
{
    const struct Case {
        const char *name;
        bool autostart;
        bool statusFails;
        bool checked;
    } kCases[] = {
        {"start at logon on", true, false, true},
        {"start at logon off", false, false, false},
        {"status unreadable reads as off", true, true, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before setup_tray() puts the menu together, because the autostart
        // mark is compared right after that.
        desktop.autostart = c.autostart;
        desktop.statusFailure = c.statusFails ? std::optional<std::string>("denied") : std::nullopt;
        makeControl(20ms);
        (void)control->setup_tray();
        QMenu *menu = control->tray().menu();
        ASSERT_NE(menu, nullptr);
        const QList<QAction *> actions = menu->actions();
        ASSERT_EQ(actions.size(), 6);
        const struct Entry {
            // Null marks a separator, for which the remaining fields are not compared.
            const char *id;
            const char *text;
            bool checkable;
        } kEntries[] = {
            {"show", "显示 Quillbook", false},
            {"clipboard", "从剪贴板新建 (Ctrl+Alt+M)", false},
            {nullptr, nullptr, false},
            {"autostart", "开机启动（最小化到托盘）", true},
            {nullptr, nullptr, false},
            {"quit", "退出", false},
        };
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const Entry &e = kEntries[i];
            QAction *a = actions[i];
            EXPECT_EQ(a->isSeparator(), e.id == nullptr);
            if (!e.id)
                continue;
            EXPECT_EQ(a->objectName(), QString::fromLatin1(e.id));
            EXPECT_EQ(a->text(), QString::fromUtf8(e.text));
            EXPECT_EQ(a->isCheckable(), e.checkable);
            EXPECT_TRUE(a->isEnabled());
            // The key combination in the clipboard entry is part of its label, so the action
            // itself must carry no shortcut.
            EXPECT_TRUE(a->shortcut().isEmpty()) << "no accelerator in the tray menu";
        }
        EXPECT_EQ(menuItem("autostart")->isChecked(), c.checked);
        desktop.statusFailure.reset();
    }
}

TEST_F(WindowControlTest, TrayStartAtLogonItem)
{
    const struct Case {
        const char *name;
        bool before;
        bool setFails;
        // Expected for both the desktop's setting and the mark. In the third case Qt flips the
        // mark from off to on, setting fails, and the handler has to turn it off again so that it
        // does not show a setting that was never made.
        bool after;
    } kCases[] = {
        {"off to on", false, false, true},
        {"on to off", true, false, false},
        {"a failure keeps the state and the mark", false, true, false},
        {"a failure keeps the mark on", true, true, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        desktop.autostart = c.before;
        desktop.setFailure = c.setFails ? std::optional<std::string>("Permission denied (os error 13)") : std::nullopt;
        makeControl(20ms);
        (void)control->setup_tray();
        QAction *item = menuItem("autostart");
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->isChecked(), c.before);
        item->trigger(); // the menu flips the mark itself before the handler runs
        EXPECT_EQ(desktop.autostart, c.after);
        EXPECT_EQ(item->isChecked(), c.after);
        EXPECT_TRUE(events.empty()) << "the page is not told";
    }
}

TEST_F(WindowControlTest, TrayShowClipboardAndIconClicks)
{
    (void)control->setup_tray();
    // hide_main_window() refuses without an icon to return through, so the probe claims one
    // whether or not a tray host is running.
    control->setTrayProbe([] { return true; });
    int captures = 0;
    menuItem("clipboard")->trigger(); // no capture yet: nothing happens
    control->setCaptureClipboardNow([&] { ++captures; });
    menuItem("clipboard")->trigger();
    EXPECT_EQ(captures, 1);
    EXPECT_TRUE(events.empty());

    control->on_tray_menu_event("no-such-item");
    EXPECT_TRUE(events.empty());

    ASSERT_TRUE(control->hide_main_window());
    menuItem("show")->trigger();
    EXPECT_TRUE(window->isVisible());

    const struct Case {
        const char *name;
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    } kCases[] = {
        {"left click", QSystemTrayIcon::Trigger, true},
        {"double click", QSystemTrayIcon::DoubleClick, false},
        {"right click (the menu)", QSystemTrayIcon::Context, false},
        {"middle click", QSystemTrayIcon::MiddleClick, false},
        {"unknown", QSystemTrayIcon::Unknown, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // After a click that shows nothing the window is still hidden, so this also checks that
        // hiding it a second time succeeds.
        ASSERT_TRUE(control->hide_main_window());
        control->on_tray_icon_event(c.reason);
        EXPECT_EQ(window->isVisible(), c.shows);
    }
}

TEST_F(WindowControlTest, TrayIconUnderATrayHost)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no tray host (run under Xvfb with a tray such as trayer)";
    ASSERT_TRUE(control->setup_tray());
    QSystemTrayIcon *icon = control->tray().icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), QString::fromUtf8("Quillbook \u00B7 Ctrl+Alt+M"));
    EXPECT_EQ(icon->contextMenu(), control->tray().menu());
    EXPECT_FALSE(icon->icon().isNull());
    ASSERT_TRUE(control->setup_tray());
    EXPECT_EQ(control->tray().icon(), icon) << "built once";

    // To the tray and back through the icon.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(control->tray().icon(), icon);
    // Emitted by hand in place of a left click, which covers the connection from the icon to the
    // control and not just on_tray_icon_event().
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());

    // With close-to-tray off the page is asked; its close_app takes the icon with the window.
    qb::CLOSE_TO_TRAY.store(false);
    EXPECT_FALSE(window->close());
    // One event in all: the earlier close hid the window without asking the page.
    EXPECT_EQ(events.size(), 1u);
    ASSERT_TRUE(control->close_app());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(control->tray().icon(), nullptr) << "the icon goes with the window";
}

// The application's own rule: the process ends with 0 once the main window has closed, also
// when close-to-tray had hidden it. Each case runs in a child process with its own event loop.
TEST(WindowControlExit, ClosingTheMainWindowEndsTheProcessWithZero)
{
    // In this style the child starts the test binary anew and runs up to the statement, instead of
    // forking in the middle of a process that may already hold Qt state and threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class How { CloseApp, CloseAppWhileInTray, CloseButtonUnanswered, TrayQuitUnanswered, SecondSignal };
    const struct Case {
        const char *name;
        How how;
        // Where the fallback is to end the process it must stay well below the 20s guard. For the
        // second signal it lies above: at 60s the fallback comes too late, so exit code 0 has to
        // come from the signal sent after 20ms.
        std::chrono::milliseconds fallback;
    } kCases[] = {
        {"close_app from a shown window", How::CloseApp, 20ms},
        {"close_app while in the tray", How::CloseAppWhileInTray, 20ms},
        {"close button that the page never answers", How::CloseButtonUnanswered, 20ms},
        {"tray quit that the page never answers", How::TrayQuitUnanswered, 20ms},
        // Only quitting at once ends it before the guard below.
        {"a second signal while the page takes its time", How::SecondSignal, 60s},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // The statement does not return normally: _Exit() passes on the result of app.exec()
        // without running destructors, and the guard exits with 3, which ExitedWithCode(0)
        // rejects. The window keeps its default quit-on-close attribute here, unlike in the
        // fixture, since its closing is what has to end the loop.
        EXPECT_EXIT(
            {
                QApplication &app = qbtest::ensureApp();
                qbtest::FakeDesktop desktop;
                QWidget window;
                WindowControl control([](const std::string &, const qb::json &) { return true; }, &desktop, c.fallback);
                control.setTrayProbe([] { return true; });
                control.setMainWindow(&window);
                window.show();
                QTimer::singleShot(0, &app, [&] {
                    // Runs from a zero timer, so the step happens once app.exec() is serving
                    // events; a quit before that would not end the loop.
                    switch (c.how) {
                    case How::CloseApp: (void)control.close_app(); break;
                    case How::CloseAppWhileInTray:
                        window.close(); // hidden to the tray
                        (void)control.close_app();
                        break;
                    case How::CloseButtonUnanswered:
                        qb::CLOSE_TO_TRAY.store(false);
                        window.close();
                        break;
                    case How::TrayQuitUnanswered: control.on_tray_menu_event("quit"); break;
                    case How::SecondSignal:
                        control.on_termination_signal();
                        // The first signal asks the page and waits; this one, 20ms later, finds
                        // the quit pending and closes at once.
                        QTimer::singleShot(20, &app, [&] { control.on_termination_signal(); });
                        break;
                    }
                });
                // Not a time limit on the behaviour: only a guard against a loop that never ends.
                QTimer::singleShot(20000, &app, [] { std::_Exit(3); });
                std::_Exit(app.exec());
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
