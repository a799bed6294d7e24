/*
 * Picks the clipboard for the session: the X one if it starts, else a reduced one on top of Qt.
 * The Qt fallback queues each job to the application's thread and lends it a source that lives
 * only for that call. It keeps the reason X did not start and gives it as the error when a capture
 * shortcut is requested.
 */
#include "platform/clipboard.h"
#include "platform/linux/x_clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace qb::platform {

namespace {

/// Qt's clipboard, for sessions without an X display. It answers only while the application has
/// the focus on most platforms and knows nothing of the owner, so nothing is watched.
class QtClipboardSource final : public ClipboardSource {
public:
    ClipboardOwner owner() override { return {}; }

    std::vector<std::string> targets() override
    {
        std::vector<std::string> out;
        if (const QMimeData *mime = QGuiApplication::clipboard()->mimeData()) {
            for (const QString &f : mime->formats())
                out.push_back(f.toStdString());
            // Offered beside the MIME formats because read() maps this name to Qt's decoded text.
            if (mime->hasText())
                out.push_back("UTF8_STRING");
        }
        return out;
    }

    ClipboardData read(const std::string &target, std::size_t budget) override
    {
        ClipboardData out;
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        if (!mime)
            return out;
        QByteArray bytes = target == "UTF8_STRING" ? mime->text().toUtf8() : mime->data(QString::fromStdString(target));
        // Null means the format is absent, and type stays unset; an empty but non-null value still
        // gets its type.
        if (bytes.isNull())
            return out;
        out.type = target;
        if (static_cast<std::size_t>(bytes.size()) > budget) {
            // Keeps the first budget bytes: 10 bytes with a budget of 4 leave 4 and set
            // overBudget. The cut counts bytes, so it can split a UTF-8 character.
            bytes.truncate(static_cast<qsizetype>(budget));
            out.overBudget = true;
        }
        out.bytes = bytes.toStdString();
        return out;
    }
};

class QtClipboard final : public Clipboard {
public:
    explicit QtClipboard(std::string why) : m_why(std::move(why)) {}

    bool watchable() const override { return false; }
    std::uint64_t sequence() const override { return 0; }

    void post(Job job) override
    {
        // Queued even when called on the application's thread, so post() returns before the job
        // runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job = std::move(job)] {
                QtClipboardSource source;
                job(source);
            },
            Qt::QueuedConnection);
    }

    void foregroundIsOwn(std::function<void(bool)> done) override
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done(QGuiApplication::applicationState() == Qt::ApplicationActive); },
            Qt::QueuedConnection);
    }

    void grabCaptureShortcut(std::function<void()>, std::function<void(Result<>)> result) override
    {
        // Answers before returning, unlike the queued calls above.
        if (result)
            result(fail(m_why));
    }

    bool compositorRunning() const override { return false; }
    void skipTaskbar(std::uint64_t) override {}

private:
    std::string m_why;
};

} // namespace

std::unique_ptr<Clipboard> makeClipboard(std::string *why)
{
    auto x = XClipboard::start();
    if (x)
        return std::move(x).value();
    // Written only on fallback; callers may pass null.
    if (why)
        *why = x.error();
    return std::make_unique<QtClipboard>(x.error());
}

} // namespace qb::platform
