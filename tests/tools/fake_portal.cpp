// A stand-in for the XDG desktop portal's Settings interface, for the tests: it answers the
// colour-scheme setting on the session bus it is given (DBUS_SESSION_BUS_ADDRESS) and, for
// each number read from standard input, changes it and sends SettingChanged.
//   fake_portal <initial color-scheme value>     prints "ready" once it owns its name
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";

} // namespace

class FakeSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettings(uint value) : m_value(value) {}

    void set(uint value)
    {
        m_value = value;
        Q_EMIT SettingChanged(QString::fromLatin1(kNamespace), QString::fromLatin1(kKey), QDBusVariant(m_value));
    }

public Q_SLOTS:
    // As the real portal: Read wraps the value in a second variant, ReadOne does not.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(valueOf(nameSpace, key))));
    }
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key) { return QDBusVariant(valueOf(nameSpace, key)); }

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    QVariant valueOf(const QString &nameSpace, const QString &key) const
    {
        if (nameSpace == QLatin1String(kNamespace) && key == QLatin1String(kKey))
            return QVariant::fromValue(m_value);
        return QVariant::fromValue(QString());
    }

    uint m_value;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The signal carries a variant, which QtDBus relays only once its type is known.
    qRegisterMetaType<QDBusVariant>();
    FakeSettings settings(argc > 1 ? QString::fromLocal8Bit(argv[1]).toUInt() : 0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cerr << "fake_portal: no session bus\n";
        return 1;
    }
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::cerr << "fake_portal: cannot own the portal's name\n";
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        buffer[n] = '\0';
        settings.set(QString::fromLatin1(buffer).trimmed().toUInt());
        std::cout << "changed" << std::endl;
    });
    std::cout << "ready" << std::endl;
    return app.exec();
}

#include "fake_portal.moc"
