#pragma once

#include "lib/result.h"

#include <QString>

#include <cstdint>
#include <string>

namespace qb::print {

/// "Quillbook-" followed by `unixMs` and ".pdf".
std::string pdfFileName(std::uint64_t unixMs);

/// Milliseconds since 1970-01-01 UTC by the wall clock; 0 before then.
std::uint64_t unixMillisNow();

/// Where save_pdf and print_pdf put their files: the folder Quillbook inside `documents`
/// when that is a directory, else `Quillbook-<uid>` inside `temp` (the temporary folder is
/// shared, so that folder is created 0700 and refused when it is a link or someone else's).
/// The folder is created when missing. Fails with a text naming the folder.
Result<QString> pdfOutputDir(const QString &documents, const QString &temp);

/// pdfOutputDir of the user's Documents folder and the system's temporary folder.
Result<QString> pdfOutputDir();

} // namespace qb::print
