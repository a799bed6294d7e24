#include "platform/linux/portal_color_scheme.h"

#include <gtest/gtest.h>

#include <QDBusVariant>
#include <QTemporaryDir>

#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using qb::platform::ColorScheme;

// A listening unix socket at `path`, as a running bus has; closed with the test.
class SocketFile {
public:
    explicit SocketFile(const std::string &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~SocketFile() { ::close(m_fd); }
    bool bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

TEST(PortalColorScheme, TheBusIsTheEnvironmentsElseTheUsersSocketAndNeverOneStartedOnDemand)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString socket = tmp.filePath(QStringLiteral("bus"));
    const QString plain = tmp.filePath(QStringLiteral("file"));
    std::ofstream(plain.toStdString()) << "not a socket";
    SocketFile listening(socket.toStdString());
    ASSERT_TRUE(listening.bound());

    const struct Case {
        const char *name;
        QByteArray environment;
        QString runtimePath;
        QString expected;
    } kCases[] = {
        {"the environment's address", "unix:path=/tmp/other-bus,guid=1", socket, "unix:path=/tmp/other-bus,guid=1"},
        {"an autolaunched bus is refused", "autolaunch:", socket, ""},
        {"also as one of several", "unix:path=/tmp/x;autolaunch:scope=user", socket, ""},
        {"no variable: the user's socket", "", socket, "unix:path=" + socket},
        {"a file that is not a socket", "", plain, ""},
        {"nothing there", "", tmp.filePath(QStringLiteral("missing")), ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::platform::sessionBusAddress(c.environment, c.runtimePath), c.expected);
    }
    EXPECT_EQ(qb::platform::runtimeBusPath(1000), QStringLiteral("/run/user/1000/bus"));
}

TEST(PortalColorScheme, OnlyTheValueOneIsDarkHoweverItIsWrapped)
{
    const struct Case {
        const char *name;
        QVariant value;
        ColorScheme expected;
    } kCases[] = {
        {"1, dark", QVariant::fromValue(1u), ColorScheme::Dark},
        {"2, light", QVariant::fromValue(2u), ColorScheme::Light},
        {"0, no preference", QVariant::fromValue(0u), ColorScheme::Light},
        {"as Read answers it, in two variants", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))),
         ColorScheme::Dark},
        {"as ReadOne and the signal give it", QVariant::fromValue(QDBusVariant(1u)), ColorScheme::Dark},
        {"a setting the portal does not have", QVariant(), ColorScheme::Light},
        {"a text", QVariant(QStringLiteral("dark")), ColorScheme::Light},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qb::platform::schemeFromPortalValue(c.value), c.expected);
    }
}

TEST(PortalColorScheme, WithoutABusItAnswersLightAndNeverSignals)
{
    qb::platform::PortalColorScheme watch{QString()};
    int changes = 0;
    QObject::connect(&watch, &qb::platform::ColorSchemeWatch::changed, [&] { ++changes; });
    watch.start();
    EXPECT_EQ(watch.current(), ColorScheme::Light);
    EXPECT_EQ(changes, 0);
}

} // namespace
