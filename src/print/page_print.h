#pragma once

class QWebEngineView;

namespace qb {
class DialogService;
}

namespace qb::print {

/// The resolution the web view's own print renders at: it prints a raster of the page.
inline constexpr int kPagePrintDpi = 300;

/// Answers the page's own print (window.print): the print dialog, then the view's print at
/// 300 dpi to the printer chosen. A print while a dialog is open is dropped.
void installPagePrinting(QWebEngineView *view, DialogService &dialogs);

} // namespace qb::print
