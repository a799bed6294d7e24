#pragma once

#include "lib/result.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class QPrinter;

namespace qb::print {

/// Pages kept rendered ahead of the printer: enough to keep both threads busy, few enough
/// that a long job holds no more than this many page images at a time.
inline constexpr std::size_t kPagesAhead = 2;

/// Prints `pages` (numbers from 1) of the PDF that `readerPath` opens to `printer`, each page
/// once (copies are the printer's business), as an image at the printer's resolution (at most
/// 300 dpi), shrunk to the sheet when larger and centred on it. Blocks until done: run it on a
/// worker, never on the GUI thread. Rendering runs on a thread of its own, a few pages ahead
/// of the painting. `abort` set from outside ends the job at the next page.
Result<> printPdfPages(QPrinter &printer, const QString &readerPath, const std::vector<std::uint32_t> &pages,
                       const std::atomic<bool> &abort);

} // namespace qb::print
