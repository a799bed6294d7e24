#include "lib/dialogs.h"

#include "files/path_text.h"
#include "lib/command_table.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

namespace qb {

namespace {

QString textOption(const json &options, const char *key)
{
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool boolOption(const json &options, const char *key)
{
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
}

json optionsOf(const json &args)
{
    auto it = args.find("options");
    return it != args.end() && it->is_object() ? *it : json::object();
}

// Test runs switch the widget dialog on so the seam can drive it; users get the platform's own.
bool useWidgetDialogs() { return qEnvironmentVariableIsSet("QUILLBOOK_TEST_HOOKS"); }

void applyDefaultPath(QFileDialog *dialog, const QString &defaultPath)
{
    if (defaultPath.isEmpty()) {
        dialog->setDirectory(QDir::homePath());
        return;
    }
    const QFileInfo info(defaultPath);
    if (info.isAbsolute()) {
        if (info.isDir()) {
            dialog->setDirectory(defaultPath);
            return;
        }
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
        return;
    }
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(defaultPath);
}

} // namespace

QStringList nameFiltersFromJson(const json &filters)
{
    QStringList out;
    if (!filters.is_array())
        return out;
    for (const auto &f : filters) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
            !f["extensions"].is_array())
            continue;
        QStringList patterns;
        for (const auto &ext : f["extensions"])
            if (ext.is_string() && !ext.get<std::string>().empty())
                patterns << QStringLiteral("*.") + QString::fromStdString(ext.get<std::string>());
        if (patterns.isEmpty())
            continue;
        out << QStringLiteral("%1 (%2)").arg(QString::fromStdString(f["name"].get<std::string>()), patterns.join(' '));
    }
    return out;
}

DialogService::DialogService(QObject *parent) : QObject(parent) {}

bool DialogService::busy(const Reply &reply) const
{
    if (!m_current)
        return false;
    reply.fail("a dialog is already open");
    return true;
}

void DialogService::open(const json &args, const Reply &reply)
{
    if (busy(reply))
        return;
    const json options = optionsOf(args);
    auto *dialog = new QFileDialog(m_parent, textOption(options, "title"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const bool multiple = boolOption(options, "multiple");
    if (boolOption(options, "directory"))
        dialog->setFileMode(QFileDialog::Directory);
    else
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (useWidgetDialogs())
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = nameFiltersFromJson(options.value("filters", json()));
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    applyDefaultPath(dialog, textOption(options, "defaultPath"));

    connect(dialog, &QFileDialog::finished, this, [dialog, reply, multiple](int result) {
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            reply.ok(nullptr);
            return;
        }
        json list = json::array();
        for (const QString &f : dialog->selectedFiles()) {
            auto path = files::checkDialogPath(f.toStdString());
            if (!path)
                return reply.fail(path.error());
            list.push_back(path.value());
        }
        reply.ok(multiple ? list : list.front());
    });
    m_current = dialog;
    m_kind = "open";
    dialog->open();
}

void DialogService::save(const json &args, const Reply &reply)
{
    if (busy(reply))
        return;
    const json options = optionsOf(args);
    auto *dialog = new QFileDialog(m_parent, textOption(options, "title"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (useWidgetDialogs())
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = nameFiltersFromJson(options.value("filters", json()));
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    applyDefaultPath(dialog, textOption(options, "defaultPath"));

    connect(dialog, &QFileDialog::finished, this, [dialog, reply](int result) {
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return reply.ok(nullptr);
        auto path = files::checkDialogPath(dialog->selectedFiles().constFirst().toStdString());
        if (!path)
            return reply.fail(path.error());
        reply.ok(path.value());
    });
    m_current = dialog;
    m_kind = "save";
    dialog->open();
}

void DialogService::message(const json &args, const Reply &reply)
{
    if (busy(reply))
        return;
    const QString kind = textOption(args, "kind");
    const QMessageBox::Icon icon = kind == QLatin1String("error")     ? QMessageBox::Critical
                                   : kind == QLatin1String("warning") ? QMessageBox::Warning
                                                                      : QMessageBox::Information;
    QString title = textOption(args, "title");
    if (title.isEmpty())
        title = QStringLiteral("Quillbook");
    auto *box = new QMessageBox(icon, title, textOption(args, "message"), QMessageBox::Ok, m_parent);
    box->setTextFormat(Qt::PlainText); // the text may come from anywhere; never markup
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [reply](int) { reply.ok(nullptr); });
    m_current = box;
    m_kind = "message";
    box->open();
}

void DialogService::registerCommands(CommandTable &framework)
{
    framework.add("plugin:dialog|open", [this](const CommandCall &c) { open(c.args, c.reply); });
    framework.add("plugin:dialog|save", [this](const CommandCall &c) { save(c.args, c.reply); });
    framework.add("plugin:dialog|message", [this](const CommandCall &c) { message(c.args, c.reply); });
}

json DialogService::describeOpenDialog() const
{
    if (!m_current)
        return nullptr;
    json out = {{"kind", m_kind}, {"title", m_current->windowTitle().toStdString()}};
    if (auto *fd = qobject_cast<QFileDialog *>(m_current.data())) {
        json filters = json::array();
        for (const QString &f : fd->nameFilters())
            filters.push_back(f.toStdString());
        out["filters"] = filters;
        out["directory"] = fd->directory().absolutePath().toStdString();
        QString proposed;
        if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            proposed = edit->text();
        out["proposedName"] = proposed.toStdString();
        out["multiple"] = fd->fileMode() == QFileDialog::ExistingFiles;
    } else if (auto *box = qobject_cast<QMessageBox *>(m_current.data())) {
        out["message"] = box->text().toStdString();
    }
    return out;
}

Result<> DialogService::answerOpenDialog(const std::optional<std::string> &path)
{
    if (!m_current)
        return fail("no dialog is open");
    if (!path) {
        m_current->reject();
        return {};
    }
    if (auto *fd = qobject_cast<QFileDialog *>(m_current.data())) {
        const QString p = QString::fromStdString(*path);
        const QFileInfo info(p);
        fd->setDirectory(info.absolutePath());
        fd->selectFile(info.fileName());
        if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(info.fileName());
    }
    m_current->accept();
    return {};
}

} // namespace qb
