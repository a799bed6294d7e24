#pragma once

#include "lib/command.h"

#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace qb {

class CommandTable;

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

    void registerCommands(CommandTable &framework);

    /// Test seam: what the open dialog shows, and an answer given as a user would: the path
    /// typed (null cancels), after choosing the name filter `filter` when one is given.
    json describeOpenDialog() const;
    Result<> answerOpenDialog(const std::optional<std::string> &path, const std::optional<std::string> &filter = {});

private:
    bool busy(const Reply &reply) const;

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
