/*
 * Chooses the name and the folder for exported PDFs. An existing documents folder wins; without
 * one, a per-user folder inside the shared temporary folder is created or reused after checks of
 * its type, owner and mode.
 */
#include "print/pdf_output.h"

#include "platform/os_error.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::print {

std::string pdfFileName(std::uint64_t unixMs) { return "Quillbook-" + std::to_string(unixMs) + ".pdf"; }

std::uint64_t unixMillisNow()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

namespace {

Result<QString> privateTempDir(const QString &temp)
{
    const QString dir = QDir(temp).filePath(QStringLiteral("Quillbook-%1").arg(::geteuid()));
    const QByteArray native = QFile::encodeName(dir);
    // A name already there is no error yet; the checks below decide whether it will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + dir.toStdString() + ": " + platform::osErrorText(errno));
    struct stat st {};
    // lstat looks at a link itself; stat would follow it and report the folder it points to.
    if (::lstat(native.constData(), &st) != 0)
        return fail("cannot examine " + dir.toStdString() + ": " + platform::osErrorText(errno));
    // Anyone may create names in the temporary folder: only a real folder of our own will do.
    if (!S_ISDIR(st.st_mode))
        return fail(dir.toStdString() + " is not a folder (a link or a file stands in its place)");
    if (st.st_uid != ::geteuid())
        return fail(dir.toStdString() + " belongs to another user");
    // A folder of ours left at 0755, say, is tightened to 0700; the mask also catches setuid,
    // setgid and sticky bits.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return fail("cannot make " + dir.toStdString() + " private: " + platform::osErrorText(errno));
    return dir;
}

} // namespace

Result<QString> pdfOutputDir(const QString &documents, const QString &temp)
{
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        const QString dir = QDir(documents).filePath(QStringLiteral("Quillbook"));
        // mkpath also succeeds when the folder exists; a failure is reported, with no fallback to
        // the temporary folder.
        if (!QDir().mkpath(dir))
            return fail("cannot create " + dir.toStdString());
        return dir;
    }
    return privateTempDir(temp);
}

Result<QString> pdfOutputDir()
{
    return pdfOutputDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::tempPath());
}

} // namespace qb::print
