#pragma once

#include "platform/color_scheme.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>
#include <sys/types.h>

class QDBusVariant;

namespace qb::platform {

/// The session bus to ask: $DBUS_SESSION_BUS_ADDRESS when set, else the user's bus socket in
/// /run/user/<uid> when it exists. Never one that would be started on demand ("autolaunch:"):
/// a bus started for an MCP client's stripped environment would outlive the program. Empty
/// when there is none.
QString sessionBusAddress(const QByteArray &environmentValue, const QString &runtimeBusPath);

/// The user's bus socket path.
QString runtimeBusPath(uid_t uid);

/// The scheme for a value of the portal's "org.freedesktop.appearance" "color-scheme" (nested
/// variants unwrapped): 1 is dark; 0 (no preference), 2 (light) and anything else are light.
ColorScheme schemeFromPortalValue(const QVariant &value);

/// Reads the XDG desktop portal's Settings interface over the session bus, and follows its
/// SettingChanged signal. Connecting and the first read happen off the start's path: an
/// activatable portal can take seconds to answer. No bus or no portal: Light, no signal.
class PortalColorScheme final : public ColorSchemeWatch {
    Q_OBJECT
public:
    explicit PortalColorScheme(QString busAddress, std::chrono::milliseconds readTimeout = std::chrono::seconds(10),
                               QObject *parent = nullptr);
    ~PortalColorScheme() override;

    void start() override;
    ColorScheme current() const override { return m_scheme; }

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void connected();
    void take(ColorScheme scheme);

    QString m_address;
    std::chrono::milliseconds m_readTimeout;
    QString m_connectionName; ///< unique per watch, so a second watch gets its own connection
    ColorScheme m_scheme = ColorScheme::Light;
    bool m_started = false;
};

} // namespace qb::platform
