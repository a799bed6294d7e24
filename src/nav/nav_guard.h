#pragma once

class QUrl;
class QWebEnginePage;

namespace qb::nav {

/// Where a navigation of the program's page would land.
enum class NavTarget {
    MainFrame, ///< the page itself: links, typed addresses, form posts, reloads, redirects, drops
    SubFrame,  ///< a frame inside the page
    NewWindow, ///< target="_blank", middle clicks, window.open
};

/// Whether the page may go to `url`: in a frame only the program's own origin and about:blank
/// (and about:srcdoc inside sub-frames); never into a new window. Other schemes and other hosts
/// stay refused whatever the kind of navigation; the page's own link handler sends web and mail
/// links to `open_external` instead.
bool navigationAllowed(const QUrl &url, NavTarget target);

/// Makes `page` refuse what `navigationAllowed` refuses, and, once the page has loaded, every
/// navigation that would replace it (reloads and history steps included). Refused navigations
/// open nothing. Install it before the page loads.
void installNavigationGuard(QWebEnginePage *page);

} // namespace qb::nav
