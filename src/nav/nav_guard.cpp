#include "nav/nav_guard.h"

#include "lib/origin.h"

#include <QUrl>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>

#include <memory>

namespace qb::nav {

bool navigationAllowed(const QUrl &url, NavTarget target)
{
    // A second window would be a page outside this guard and outside the bridge's checks.
    if (target == NavTarget::NewWindow || !url.isValid())
        return false;
    if (isAppOrigin(url))
        return true;
    if (url.scheme() == QLatin1String("about")) {
        // Chromium gives empty frames and srcdoc frames these addresses; neither brings in
        // content from outside the page.
        const QString path = url.path();
        return path == QLatin1String("blank") || (target == NavTarget::SubFrame && path == QLatin1String("srcdoc"));
    }
    return false;
}

void installNavigationGuard(QWebEnginePage *page)
{
    // The page is loaded once. Whatever asks for it afterwards (a reload, which script reports
    // as a redirect, a step through the history, another address of the origin), replacing the
    // loaded page would throw away every open document.
    auto loaded = std::make_shared<bool>(false);
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [loaded](bool ok) {
        if (ok)
            *loaded = true;
    });
    // Both requests arrive by reference and are decided when the signal returns, so the
    // connections must stay direct.
    QObject::connect(
        page, &QWebEnginePage::navigationRequested, page,
        [loaded](QWebEngineNavigationRequest &request) {
            if (request.isMainFrame() && *loaded) {
                request.reject();
                return;
            }
            const NavTarget target = request.isMainFrame() ? NavTarget::MainFrame : NavTarget::SubFrame;
            if (!navigationAllowed(request.url(), target))
                request.reject();
        },
        Qt::DirectConnection);
    // A new-window request that nobody opens is dropped and the page stays as it was;
    // navigationAllowed refuses every new window, so there is nothing to decide here.
    QObject::connect(
        page, &QWebEnginePage::newWindowRequested, page, [](QWebEngineNewWindowRequest &) {}, Qt::DirectConnection);
}

} // namespace qb::nav
