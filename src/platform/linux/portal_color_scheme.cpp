/*
 * Follows the desktop's light or dark preference over D-Bus. start() opens a named connection on a
 * helper thread, which then queues connected() on the application's thread; that subscribes to
 * changes and sends the first read. The read's answer and later signals both go through
 * schemeFromPortalValue() into take(), which holds the current scheme and announces changes.
 */
#include "platform/linux/portal_color_scheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::platform {

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";

std::atomic<int> g_watches{0};

} // namespace

QString runtimeBusPath(uid_t uid) { return QStringLiteral("/run/user/%1/bus").arg(uid); }

QString sessionBusAddress(const QByteArray &environmentValue, const QString &runtimeBusPath)
{
    if (!environmentValue.isEmpty()) {
        // The variable may list several addresses, and one autolaunch entry rejects them all:
        // "unix:path=/a;autolaunch:" gives an empty address, and the socket below is not tried
        // either.
        for (const QByteArray &part : environmentValue.split(';'))
            if (part.trimmed().startsWith("autolaunch:"))
                return {};
        return QString::fromLocal8Bit(environmentValue);
    }
    struct stat st {};
    // lstat does not follow links, so a link to a socket is not accepted.
    if (::lstat(runtimeBusPath.toLocal8Bit().constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        return QStringLiteral("unix:path=") + runtimeBusPath;
    return {};
}

ColorScheme schemeFromPortalValue(const QVariant &value)
{
    // Unwrapping stops after four layers; a value still wrapped then fails the number conversion
    // and counts as light.
    QVariant v = value;
    // Read answers a variant inside a variant, ReadOne and the signal a plain one.
    for (int depth = 0; depth < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint n = v.toUInt(&ok);
    return ok && n == 1 ? ColorScheme::Dark : ColorScheme::Light;
}

PortalColorScheme::PortalColorScheme(QString busAddress, std::chrono::milliseconds readTimeout, QObject *parent)
    : ColorSchemeWatch(parent),
      m_address(std::move(busAddress)),
      m_readTimeout(readTimeout),
      m_connectionName(QStringLiteral("quillbook-portal-%1").arg(++g_watches))
{
    // SettingChanged carries a variant: its slot is called only once the type is known.
    qRegisterMetaType<QDBusVariant>();
}

PortalColorScheme::~PortalColorScheme()
{
    if (m_started)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void PortalColorScheme::start()
{
    if (m_started || m_address.isEmpty())
        return;
    // Set before the connection exists, so a second call cannot open the same name twice. It stays
    // set if connecting fails, so there is no retry.
    m_started = true;
    // Connecting authenticates with the bus and waits for its answer: a bus that hangs must not
    // hang the window, so that happens on a thread of its own.
    QPointer<PortalColorScheme> self(this);
    // Copied because the thread may outlive this object and must not touch its members.
    const QString address = m_address;
    const QString name = m_connectionName;
    QThread *thread = QThread::create([self, address, name] {
        // The returned handle can be dropped: Qt keeps the connection under its name, and
        // connected() looks it up there.
        QDBusConnection::connectToBus(address, name);
        // The pointer is tested on the application's thread, when the call is run, so a watch
        // destroyed in the meantime is skipped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { if (self) self->connected(); }, Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void PortalColorScheme::connected()
{
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the answer is pending still
    // arrives.
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    // The call does not block, and the watcher is a child of this object, so destroying the watch
    // also drops the pending answer.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, static_cast<int>(m_readTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // No portal, or one without the setting: the light scheme stands.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        take(schemeFromPortalValue(reply.arguments().constFirst()));
    });
}

void PortalColorScheme::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for other settings too.
    if (nameSpace == QLatin1String(kNamespace) && key == QLatin1String(kKey))
        take(schemeFromPortalValue(value.variant()));
}

void PortalColorScheme::take(ColorScheme scheme)
{
    // The scheme starts as Light, so a first answer of 1 emits Dark while a first answer of 2
    // emits nothing.
    if (scheme == m_scheme)
        return;
    // Stored before the signal, so a slot that calls current() sees the new scheme.
    m_scheme = scheme;
    Q_EMIT changed(scheme);
}

std::unique_ptr<ColorSchemeWatch> makeColorSchemeWatch()
{
    return std::make_unique<PortalColorScheme>(
        sessionBusAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS"), runtimeBusPath(::getuid())));
}

} // namespace qb::platform
