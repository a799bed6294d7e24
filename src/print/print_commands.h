#pragma once

#include "print/open_pdf.h"
#include "print/page_pdf.h"

#include <string>

namespace qb {
class CommandTable;
class DialogService;
} // namespace qb

namespace qb::print {

class PrintJobs;

/// What the print commands work with besides the calling page.
struct PrintServices {
    DialogService *dialogs = nullptr;
    PrintJobs *jobs = nullptr;
    /// How a printed-to-file PDF is handed to the user; the desktop's own by default.
    PdfOpeners openers;
    PdfBudget budget;
};

/// `suggested` with the characters that file names cannot hold (separators, controls and
/// the like) turned into "_": a proposal names a file, never another folder.
std::string cleanSuggestedName(const std::string &suggested);

/// save_pdf, save_pdf_as {suggested}, print_pdf, print_pdf_dialog {path, pages} (deferred
/// replies) and pdf_info {path}.
void registerPrintCommands(CommandTable &table, PrintServices services);

} // namespace qb::print
