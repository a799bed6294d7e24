#pragma once

#include "lib/command.h"

#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QPrinter;

namespace qb {

class CommandTable;

/// What the print dialog offers and shows first.
struct PrintDialogSetup {
    int minPage = 1;
    int maxPage = 1;
    /// Open with the page range `fromPage`..`toPage` chosen (else all pages).
    bool range = false;
    int fromPage = 1;
    int toPage = 1;
};

/// A test answer to the open dialog, as a user would give it.
struct DialogAnswer {
    /// The path typed; none cancels. For the print dialog, the output file when printing to a
    /// file (empty keeps the dialog's).
    std::optional<std::string> path;
    /// File dialogs: the name filter chosen first.
    std::optional<std::string> filter;
    /// Print dialog: the printer chosen by its name in the list.
    std::optional<std::string> printer;
    /// Print dialog: "all", or a range "from-to".
    std::optional<std::string> pages;
    /// Print dialog: the number of copies.
    std::optional<std::uint32_t> copies;
};

/// The native open, save and message dialogs the page calls. Each dialog is window-modal and
/// answers its call when it closes; no nested event loop runs, so other calls are served meanwhile.
class DialogService : public QObject {
    Q_OBJECT
public:
    explicit DialogService(QObject *parent = nullptr);

    /// The window the dialogs belong to.
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    void open(const json &options, const Reply &reply);
    void save(const json &options, const Reply &reply);
    void message(const json &args, const Reply &reply);
    /// The print dialog for `printer` (which must outlive it); `done` gets whether the user
    /// accepted, after the dialog has put the choices into the printer. Fails at once when
    /// another dialog is open.
    Result<> print(QPrinter *printer, const PrintDialogSetup &setup, std::function<void(bool accepted)> done);

    void registerCommands(CommandTable &framework);

    /// Test seam: what the open dialog shows, and an answer given as a user would: the path
    /// typed (null cancels), after choosing the name filter `filter` when one is given.
    json describeOpenDialog() const;
    Result<> answerOpenDialog(const std::optional<std::string> &path, const std::optional<std::string> &filter = {});
    Result<> answerOpenDialog(const DialogAnswer &answer);

private:
    bool busy(const Reply &reply) const;
    Result<> answerPrintDialog(const DialogAnswer &answer);

    QPointer<QWidget> m_parent;
    QPointer<QDialog> m_current; ///< at most one dialog at a time
    std::string m_kind;
};

/// One name filter of a file dialog and the suffix a save adds to a typed name without one.
struct DialogFilter {
    QString nameFilter;    ///< "Name (*.a *.b)"; the extension "*" stands for every file: "Name (*)"
    QString defaultSuffix; ///< empty: a typed name stays as it is
};

/// The filters of [{name, extensions, defaultExtension?}]; malformed entries are skipped. The
/// default suffix is `defaultExtension` when it is a plain extension, else the first extension
/// other than "*".
std::vector<DialogFilter> dialogFiltersFromJson(const json &filters);

/// The name filter strings of `dialogFiltersFromJson`.
QStringList nameFiltersFromJson(const json &filters);

} // namespace qb
