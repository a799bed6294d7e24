#pragma once

#include <QObject>

#include <memory>

namespace qb::platform {

/// The colour scheme the desktop asks applications to use.
enum class ColorScheme { Light, Dark };

/// The desktop's colour-scheme setting, read without ever blocking: the embedded web view
/// reports a light scheme whatever the desktop uses, so the page learns it from here.
class ColorSchemeWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Starts asking. Returns at once; the answer, and every later change, arrives as `changed`.
    virtual void start() = 0;
    /// The last answer: Light until one has arrived, and where nothing can answer.
    virtual ColorScheme current() const = 0;

Q_SIGNALS:
    void changed(qb::platform::ColorScheme scheme);
};

/// This system's reader for the current user.
std::unique_ptr<ColorSchemeWatch> makeColorSchemeWatch();

} // namespace qb::platform
