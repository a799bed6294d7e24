#pragma once

#include "nav/open_external.h"

#include <QString>

#include <functional>

namespace qb::print {

/// Asks the desktop's file manager to show `path` selected (the FileManager1 interface on
/// the session bus); `done` gets its outcome, on the event loop.
void showItemInFileManager(const QString &path, nav::OpenDone done);

/// The ways a PDF can be handed to the user, in the order they are tried.
struct PdfOpeners {
    /// The system opener for files and folders. Defaults to xdg-open.
    std::function<void(const QString &target, nav::OpenDone done)> open;
    /// The file manager, showing the file. Defaults to showItemInFileManager.
    std::function<void(const QString &path, nav::OpenDone done)> showItem;
};

/// Opens the PDF at `path` for the user to print: in its default viewer, else shown in the
/// file manager, else its folder opened. Failures are only written to standard error; `done`
/// runs once the attempts are over.
void openPdfForPrinting(const QString &path, std::function<void()> done, PdfOpeners openers = {});

} // namespace qb::print
