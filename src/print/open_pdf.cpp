#include "print/open_pdf.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

#include <iostream>
#include <memory>

namespace qb::print {

namespace {

// A file manager that does not answer within this is taken as absent.
constexpr int kFileManagerTimeoutMs = 3000;

} // namespace

void showItemInFileManager(const QString &path, nav::OpenDone done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return done(fail("no session bus: " + bus.lastError().message().toStdString()));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            done(fail("the file manager did not show it: " + reply.error().message().toStdString()));
        else
            done({});
    });
}

void openPdfForPrinting(const QString &path, std::function<void()> done, PdfOpeners openers)
{
    if (!openers.open)
        openers.open = [](const QString &target, nav::OpenDone d) { nav::openWithXdgOpen(target, std::move(d)); };
    if (!openers.showItem)
        openers.showItem = showItemInFileManager;
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    const auto report = [](const char *what, const Result<> &outcome) {
        std::cerr << "[print] " << what << ": " << outcome.error() << std::endl;
    };
    if (!QFileInfo::exists(path)) {
        std::cerr << "[print] the PDF to open is gone: " << path.toStdString() << std::endl;
        return (*finish)();
    }
    const QString folder = QFileInfo(path).absolutePath();
    openers.open(path, [=](Result<> viewed) {
        if (viewed)
            return (*finish)();
        report("no viewer opened the PDF", viewed);
        openers.showItem(path, [=](Result<> shown) {
            if (shown)
                return (*finish)();
            report("no file manager showed the PDF", shown);
            openers.open(folder, [=](Result<> opened) {
                if (!opened)
                    report("its folder could not be opened either", opened);
                (*finish)();
            });
        });
    });
}

} // namespace qb::print
