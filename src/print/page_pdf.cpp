#include "print/page_pdf.h"

#include "print/errors.h"

#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <iostream>

namespace qb::print {

namespace {

// The sheets in the page's print container, read in a world of the program's own.
const char kCountSheets[] = "document.querySelectorAll('.qb-print-host > .print-page').length";

} // namespace

PagePdf *PagePdf::of(QWebEnginePage *page, PdfBudget budget)
{
    if (auto *existing = page->findChild<PagePdf *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new PagePdf(page, budget);
}

PagePdf::PagePdf(QWebEnginePage *page, PdfBudget budget) : QObject(page), m_page(page), m_budget(budget)
{
    m_deadline.setSingleShot(true);
    m_graceTimer.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        std::cerr << "[print] " << kPdfFailed << ": no answer from the web view in time" << std::endl;
        settle(m_running, fail(kPdfFailed));
    });
    connect(&m_graceTimer, &QTimer::timeout, this, [this] { release(m_engineBusy); });
    // A renderer that dies never completes what it was doing: end the wait at once.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
        if (status == QWebEnginePage::NormalTerminationStatus && !m_running)
            return;
        if (m_running)
            std::cerr << "[print] " << kPdfFailed << ": the web view's renderer ended" << std::endl;
        const quint64 busy = m_engineBusy;
        settle(m_running, fail(kPdfFailed));
        release(busy);
    });
}

PagePdf::~PagePdf()
{
    if (Done done = std::move(m_runningDone))
        done(fail(kPdfFailed));
    for (Job &job : m_queue)
        job.done(fail(kPdfFailed));
}

void PagePdf::render(Done done)
{
    m_queue.push_back(Job{m_nextId++, std::move(done)});
    startNext();
}

void PagePdf::startNext()
{
    if (m_engineBusy || m_queue.empty())
        return;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    if (!m_page) {
        job.done(fail(kPdfFailed));
        return startNext();
    }
    m_running = job.id;
    m_engineBusy = job.id;
    m_runningDone = std::move(job.done);
    const quint64 id = job.id;
    m_page->runJavaScript(QString::fromLatin1(kCountSheets), QWebEngineScript::ApplicationWorld,
                          [self = QPointer<PagePdf>(this), id](const QVariant &count) {
                              if (self)
                                  self->startPrint(id, count.toInt());
                          });
}

void PagePdf::startPrint(quint64 id, int sheets)
{
    if (id != m_running || !m_page)
        return;
    m_deadline.start(m_budget.base + m_budget.perSheet * std::max(0, sheets));
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    m_page->printToPdf(
        [self = QPointer<PagePdf>(this), id](const QByteArray &bytes) {
            if (!self)
                return;
            // An empty answer is the engine's failure (another print ran, or it gave up).
            if (bytes.isEmpty() && id == self->m_running)
                std::cerr << "[print] " << kPdfFailed << ": the web view made no PDF" << std::endl;
            self->settle(id, bytes.isEmpty() ? Result<QByteArray>(fail(kPdfFailed)) : Result<QByteArray>(bytes));
            self->release(id);
        },
        a4, QPageRanges());
}

void PagePdf::settle(quint64 id, Result<QByteArray> result)
{
    if (!id || id != m_running)
        return;
    m_running = 0;
    m_deadline.stop();
    Done done = std::move(m_runningDone);
    m_runningDone = nullptr;
    if (m_engineBusy == id && !result)
        m_graceTimer.start(m_budget.grace);
    if (done)
        done(std::move(result));
}

void PagePdf::release(quint64 id)
{
    if (!id || id != m_engineBusy)
        return;
    m_engineBusy = 0;
    m_graceTimer.stop();
    startNext();
}

} // namespace qb::print
