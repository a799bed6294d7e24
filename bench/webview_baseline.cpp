// The start-up benchmark's baseline: a bare Qt web view that loads a trivial page from a custom
// scheme of the same kind as the program's own origin, and marks itself ready once it has loaded.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

namespace {

class Handler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        auto *buffer = new QBuffer(job);
        buffer->setData("<!doctype html><meta charset=utf-8><title>baseline</title><p>hello</p>"
                        "<script>performance.mark('page-ready'); document.documentElement.dataset.qbReady = '1'</script>");
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html", buffer);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWebEngineUrlScheme scheme("bench-app");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    (void)argc;

    QWebEngineProfile profile(QStringLiteral("Baseline"));
    profile.setPersistentStoragePath(QDir::homePath() + QStringLiteral("/.local/share/baseline"));
    Handler handler;
    profile.installUrlSchemeHandler("bench-app", &handler);
    QWebEngineView view;
    auto *page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    view.resize(1100, 760);
    view.show();
    page->load(QUrl(QStringLiteral("bench-app://local/index.html")));
    return app.exec();
}
