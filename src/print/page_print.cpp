/*
 * Connects a web view's print request to the print dialog and then to the view's own printing. One
 * shared printer slot ties the steps together: filled at the request, it is emptied on cancel,
 * when the dialog fails to open, or at printFinished, and a filled slot turns new requests away.
 */
#include "print/page_print.h"

#include "lib/dialogs.h"

#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <iostream>
#include <memory>

namespace qb::print {

void installPagePrinting(QWebEngineView *view, DialogService &dialogs)
{
    // One print of the view at a time: the printer lives until the view reports the end.
    auto printing = std::make_shared<std::unique_ptr<QPrinter>>();
    QObject::connect(view, &QWebEngineView::printFinished, view, [printing](bool ok) {
        if (!ok)
            std::cerr << "[print] 打印失败" << std::endl;
        printing->reset();
    });
    QObject::connect(view->page(), &QWebEnginePage::printRequested, view, [view, &dialogs, printing] {
        if (*printing) {
            std::cerr << "[print] 打印进行中，忽略新的打印请求" << std::endl;
            return;
        }
        *printing = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrinter *printer = printing->get();
        printer->setDocName(QStringLiteral("Quillbook"));
        PrintDialogSetup setup;
        setup.maxPage = 9999;
        auto opened = dialogs.print(printer, setup, [view, printing, printer](bool accepted) {
            if (!accepted || printing->get() != printer) {
                printing->reset();
                return;
            }
            printer->setResolution(kPagePrintDpi);
            // Returns before the printing is over, so the slot keeps the printer alive until
            // printFinished.
            view->print(printer);
        });
        // No printFinished comes on this path; a slot left filled would block later prints.
        if (!opened) {
            std::cerr << "[print] " << opened.error() << std::endl;
            printing->reset();
        }
    });
}

} // namespace qb::print
