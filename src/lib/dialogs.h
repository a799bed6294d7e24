#pragma once

#include "lib/command.h"

#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QWidget>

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

    /// Test seam: what the open dialog shows, and an answer given as a user would.
    json describeOpenDialog() const;
    Result<> answerOpenDialog(const std::optional<std::string> &path);

private:
    bool busy(const Reply &reply) const;

    QPointer<QWidget> m_parent;
    QPointer<QDialog> m_current; ///< at most one dialog at a time
    std::string m_kind;
};

/// "Name (*.a *.b)" filter strings from [{name, extensions}]; malformed entries are skipped.
QStringList nameFiltersFromJson(const json &filters);

} // namespace qb
