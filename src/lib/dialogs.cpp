/*
 * Turns page calls into Qt file and message dialogs, and C++ calls into a print dialog, and
 * answers them when the dialog closes. Each entry point checks that m_current is empty, builds the
 * dialog, connects its finished signal to the answer, stores it in m_current and m_kind, and shows
 * it without waiting. The JSON helpers turn missing or mistyped options into defaults instead of
 * failing the call. The describe and answer methods work on the same m_current: they read its
 * widgets, or fill them in and close it, which fires the same finished handler as a user's click.
 */
#include "lib/dialogs.h"

#include "files/path_text.h"
#include "lib/command_table.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QStandardPaths>

namespace qb {

namespace {

// A missing key and a value of another type both give an empty string, so {"title": 5} reads like
// no title. find returns end() when options is no object at all, which lets message pass its
// arguments straight in.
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

// Gives an object in every case, which open and save rely on: their options.value("filters", ...)
// would throw on other JSON.
json optionsOf(const json &args)
{
    auto it = args.find("options");
    return it != args.end() && it->is_object() ? *it : json::object();
}

// Test runs switch the widget dialog on so the seam can drive it; users get the platform's own.
bool useWidgetDialogs() { return qEnvironmentVariableIsSet("QUILLBOOK_TEST_HOOKS"); }

// Splits the proposed path into a start folder and a file name. An existing folder "/home/a" opens
// with no name proposed; "/home/a/notes.txt" opens /home/a and proposes notes.txt; a relative
// "notes.txt" is proposed in the home folder. An absolute path that does not exist counts as a
// file in its parent folder.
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

// A suffix that names a file type: letters, digits and a few marks, with inner dots ("tar.gz").
// Anything else (a separator above all) could turn a typed name into another folder's file.
bool plainSuffix(const QString &suffix)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_+~-]+(\\.[A-Za-z0-9_+~-]+)*$"));
    return suffix.size() <= 32 && re.match(suffix).hasMatch();
}

// Keeps the dialog's default suffix that of the chosen filter, so that Qt's own handling of the
// typed name (the overwrite question included) already sees the name that will be written.
void followChosenFilter(QFileDialog *dialog, const std::vector<DialogFilter> &filters, const QString &chosen)
{
    QString suffix;
    for (const DialogFilter &f : filters)
        if (f.nameFilter == chosen)
            suffix = f.defaultSuffix;
    dialog->setDefaultSuffix(suffix);
}

} // namespace

// For {"name": "Text", "extensions": ["*", "txt", "md"]} the result is the name filter "Text (*
// *.txt *.md)" with the default suffix "txt"; adding "defaultExtension": "md" makes the suffix
// "md". An entry left with no pattern is dropped.
std::vector<DialogFilter> dialogFiltersFromJson(const json &filters)
{
    std::vector<DialogFilter> out;
    if (!filters.is_array())
        return out;
    for (const auto &f : filters) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
            !f["extensions"].is_array())
            continue;
        QStringList patterns;
        QString firstSuffix;
        for (const auto &ext : f["extensions"]) {
            if (!ext.is_string() || ext.get<std::string>().empty())
                continue;
            const QString e = QString::fromStdString(ext.get<std::string>());
            if (e == QLatin1String("*")) {
                patterns << e;
                continue;
            }
            patterns << QStringLiteral("*.") + e;
            // An extension that plainSuffix refuses still filters the list; the search for a
            // default goes on to the next one.
            if (firstSuffix.isEmpty() && plainSuffix(e))
                firstSuffix = e;
        }
        if (patterns.isEmpty())
            continue;
        DialogFilter filter;
        // The two-argument arg fills both places in one pass, so a name that itself holds "%2" is
        // kept as written.
        filter.nameFilter =
            QStringLiteral("%1 (%2)").arg(QString::fromStdString(f["name"].get<std::string>()), patterns.join(' '));
        filter.defaultSuffix = firstSuffix;
        // The wanted suffix need not be among the extensions. An empty or refused one leaves the
        // first suffix in place.
        if (auto d = f.find("defaultExtension"); d != f.end() && d->is_string()) {
            const QString wanted = QString::fromStdString(d->get<std::string>());
            if (plainSuffix(wanted))
                filter.defaultSuffix = wanted;
        }
        out.push_back(std::move(filter));
    }
    return out;
}

QStringList nameFiltersFromJson(const json &filters)
{
    QStringList out;
    for (const DialogFilter &f : dialogFiltersFromJson(filters))
        out << f.nameFilter;
    return out;
}

DialogService::DialogService(QObject *parent) : QObject(parent) {}

// Answers the refusal itself, so a caller that gets true just returns. m_current is a QPointer and
// turns null when the dialog object is destroyed, which WA_DeleteOnClose brings about after the
// close; no handler has to reset it.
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
    // "multiple" also decides the shape of the answer below, even for a folder: with "directory"
    // set the user picks one folder, and it comes back as a list of one.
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

    // The lambda holds a copy of reply, which keeps the call answerable after open returns. The
    // dialog pointer is valid here because the dialog itself emits finished.
    connect(dialog, &QFileDialog::finished, this, [dialog, reply, multiple](int result) {
        // Cancelling is an answer of null, not a failure. The check for an empty selection also
        // keeps list.front() below from reading an empty array.
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            reply.ok(nullptr);
            return;
        }
        json list = json::array();
        for (const QString &f : dialog->selectedFiles()) {
            // One refused path fails the whole call; the paths gathered before it are not sent.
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

// Works like open but answers with a single path. The filters carry a default suffix here, which
// Qt appends to a name typed without one: "notes" under a "txt" filter becomes notes.txt.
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
    const std::vector<DialogFilter> filters = dialogFiltersFromJson(options.value("filters", json()));
    if (!filters.empty()) {
        QStringList names;
        for (const DialogFilter &f : filters)
            names << f.nameFilter;
        dialog->setNameFilters(names);
        dialog->selectNameFilter(names.constFirst());
        // The connection below reports later choices only, so the first filter's suffix is set by
        // hand.
        followChosenFilter(dialog, filters, names.constFirst());
        // The handler owns a copy of filters, as the local vector is gone by the time the user
        // picks.
        connect(dialog, &QFileDialog::filterSelected, dialog,
                [dialog, filters](const QString &chosen) { followChosenFilter(dialog, filters, chosen); });
    }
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

// Reads its fields from the arguments themselves, not from an "options" object as open and save
// do. An unknown or missing "kind" shows the information icon.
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

// Takes no Reply: a refusal comes back as the result, and done is then not called. Otherwise done
// runs when the dialog finishes, after print has returned.
Result<> DialogService::print(QPrinter *printer, const PrintDialogSetup &setup, std::function<void(bool)> done)
{
    if (m_current)
        return fail("a dialog is already open");
    auto *dialog = new QPrintDialog(printer, m_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setMinMax(setup.minPage, setup.maxPage);
    // With minPage 1, maxPage 12 and a range of 3 to 5, the dialog offers pages 1 to 12 and opens
    // with 3 to 5 chosen. Without range, fromPage and toPage are ignored.
    if (setup.range) {
        printer->setFromTo(setup.fromPage, setup.toPage);
        printer->setPrintRange(QPrinter::PageRange);
        dialog->setPrintRange(QAbstractPrintDialog::PageRange);
    } else {
        printer->setPrintRange(QPrinter::AllPages);
        dialog->setPrintRange(QAbstractPrintDialog::AllPages);
    }
    // The dialog has put the user's choices into the printer by the time it finishes.
    connect(dialog, &QDialog::finished, this, [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    m_current = dialog;
    m_kind = "print";
    dialog->open();
    return {};
}

// The bodies capture this, so the service must outlive the table's use of them. The "plugin:"
// prefix is what sends these names through the dispatcher's permission check and to the framework
// table.
void DialogService::registerCommands(CommandTable &framework)
{
    framework.add("plugin:dialog|open", [this](const CommandCall &c) { open(c.args, c.reply); });
    framework.add("plugin:dialog|save", [this](const CommandCall &c) { save(c.args, c.reply); });
    framework.add("plugin:dialog|message", [this](const CommandCall &c) { message(c.args, c.reply); });
}

// Reads the live widgets, and gives null when no dialog is open. Child widgets are found by Qt's
// internal object names; a missing one leaves its key out or its value empty instead of raising an
// error.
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
        out["selectedFilter"] = fd->selectedNameFilter().toStdString();
        out["defaultSuffix"] = fd->defaultSuffix().toStdString();
    } else if (auto *box = qobject_cast<QMessageBox *>(m_current.data())) {
        out["message"] = box->text().toStdString();
    } else if (auto *pd = qobject_cast<QPrintDialog *>(m_current.data())) {
        json printers = json::array();
        if (auto *list = pd->findChild<QComboBox *>(QStringLiteral("printers"))) {
            for (int i = 0; i < list->count(); ++i)
                printers.push_back(list->itemText(i).toStdString());
            out["printer"] = list->currentText().toStdString();
        }
        out["printers"] = printers;
        out["minPage"] = pd->minPage();
        out["maxPage"] = pd->maxPage();
        // A button that does not exist counts as not checked, so a dialog with neither radio
        // button reports "all".
        const auto checked = [pd](const char *name) {
            auto *b = pd->findChild<QRadioButton *>(QLatin1String(name));
            return b && b->isChecked();
        };
        out["range"] = checked("printRange") ? "range" : checked("pagesRadioButton") ? "pages" : "all";
        if (auto *from = pd->findChild<QSpinBox *>(QStringLiteral("from")))
            out["fromPage"] = from->value();
        if (auto *to = pd->findChild<QSpinBox *>(QStringLiteral("to")))
            out["toPage"] = to->value();
        if (auto *copies = pd->findChild<QSpinBox *>(QStringLiteral("copies")))
            out["copies"] = copies->value();
        if (auto *file = pd->findChild<QLineEdit *>(QStringLiteral("filename")))
            out["outputFile"] = file->text().toStdString();
    }
    // The dialog's own labels and buttons, in the order of the widget tree: their language is
    // the interface language's.
    json labels = json::array();
    for (QWidget *w : m_current->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        if (!text.isEmpty() && w->isVisibleTo(m_current))
            labels.push_back(text.toStdString());
    }
    out["labels"] = labels;
    return out;
}

Result<> DialogService::answerOpenDialog(const std::optional<std::string> &path, const std::optional<std::string> &filter)
{
    DialogAnswer answer;
    answer.path = path;
    answer.filter = filter;
    return answerOpenDialog(answer);
}

// Needs m_current to be a print dialog, which answerOpenDialog checks before it calls; the cast is
// not tested again here. A refusal returns before accept, so the dialog stays open.
Result<> DialogService::answerPrintDialog(const DialogAnswer &answer)
{
    auto *pd = qobject_cast<QPrintDialog *>(m_current.data());
    // The printer comes first because the choice decides whether the file name field below is
    // enabled.
    if (answer.printer) {
        auto *list = pd->findChild<QComboBox *>(QStringLiteral("printers"));
        const int index = list ? list->findText(QString::fromStdString(*answer.printer)) : -1;
        if (index < 0)
            return fail("the print dialog has no printer " + *answer.printer);
        // As the user's pick does: the dialog follows the list's signal.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    if (answer.path && !answer.path->empty()) {
        auto *file = pd->findChild<QLineEdit *>(QStringLiteral("filename"));
        if (!file || !file->isEnabled())
            return fail("the chosen printer takes no output file");
        file->setText(QString::fromStdString(*answer.path));
    }
    if (answer.pages) {
        const QString pages = QString::fromStdString(*answer.pages).trimmed();
        auto *all = pd->findChild<QRadioButton *>(QStringLiteral("printAll"));
        auto *range = pd->findChild<QRadioButton *>(QStringLiteral("printRange"));
        auto *from = pd->findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = pd->findChild<QSpinBox *>(QStringLiteral("to"));
        if (!all || !range || !from || !to)
            return fail("the print dialog has no page range fields");
        // Spaces around the text are trimmed, but none may stand inside: " 3-5 " sets the fields
        // to 3 and 5, while "3 - 5" and "3" are refused. setValue limits each number to its spin
        // box's range.
        static const QRegularExpression span(QStringLiteral("^(\\d+)-(\\d+)$"));
        if (pages == QLatin1String("all")) {
            all->setChecked(true);
        } else if (const auto m = span.match(pages); m.hasMatch()) {
            range->setChecked(true);
            from->setValue(m.captured(1).toInt());
            to->setValue(m.captured(2).toInt());
        } else {
            // The dialog's own page-list field refuses every list in this Qt (with a message
            // box of its own), so a test cannot answer through it.
            return fail("the print dialog takes \"all\" or a range \"from-to\", not " + *answer.pages);
        }
    }
    if (answer.copies) {
        auto *copies = pd->findChild<QSpinBox *>(QStringLiteral("copies"));
        if (!copies)
            return fail("the print dialog has no copies field");
        copies->setValue(static_cast<int>(*answer.copies));
    }
    m_current->accept();
    return {};
}

// Acts on the kind of dialog found in m_current. A missing path rejects any kind; given a path, a
// message box is simply accepted and the path ignored.
Result<> DialogService::answerOpenDialog(const DialogAnswer &answer)
{
    const std::optional<std::string> &path = answer.path;
    const std::optional<std::string> &filter = answer.filter;
    if (!m_current)
        return fail("no dialog is open");
    if (path && qobject_cast<QPrintDialog *>(m_current.data()))
        return answerPrintDialog(answer);
    if (!path) {
        // Emits finished with Rejected: open and save answer null, print calls done(false).
        m_current->reject();
        return {};
    }
    if (auto *fd = qobject_cast<QFileDialog *>(m_current.data())) {
        if (filter) {
            // The text must be the whole name filter, such as "Text (*.txt)"; "Text" alone is
            // refused, and the dialog stays open.
            const QString wanted = QString::fromStdString(*filter);
            if (!fd->nameFilters().contains(wanted))
                return fail("the dialog has no filter " + *filter);
            // As the user's choice in the list does: the combo box reports it as a selection.
            fd->selectNameFilter(wanted);
            // In a save dialog this signal runs followChosenFilter, so the new suffix is in place
            // before accept reads the name.
            emit fd->filterSelected(wanted);
        }
        const QString p = QString::fromStdString(*path);
        const QFileInfo info(p);
        // Typing the name of a file that exists is answered as the user's "replace" would be:
        // the question would otherwise wait in a loop of its own.
        if (fd->acceptMode() == QFileDialog::AcceptSave)
            fd->setOption(QFileDialog::DontConfirmOverwrite, true);
        fd->setDirectory(info.absolutePath());
        fd->selectFile(info.fileName());
        // Writes the name into the field as well, since the widget dialog takes the typed name
        // from there on accept.
        if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(info.fileName());
    }
    m_current->accept();
    return {};
}

} // namespace qb
