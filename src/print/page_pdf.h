#pragma once

#include "lib/result.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

class QWebEnginePage;

namespace qb::print {

/// How long the page's PDF may take: a floor for any document, and more for each sheet the
/// print container holds. 1,000 sheets take about 16 s on an idle machine and several times
/// that on a busy one; a long job must not fail for its length alone.
struct PdfBudget {
    std::chrono::milliseconds base{30000};
    std::chrono::milliseconds perSheet{120};
    /// After a job ran out of time, how long the engine is still given to finish it before
    /// the next job may start.
    std::chrono::milliseconds grace{30000};
};

/// Turns one web page into PDF bytes with the engine's own print output: A4 portrait, no
/// margins, every page (the page's print styles show only its sheets). The engine takes one
/// such job at a time and fails a second one at once, so jobs wait in line here. Lives on the
/// GUI thread as a child of its page.
class PagePdf : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(Result<QByteArray>)>;

    /// The renderer of `page`, made on first use.
    static PagePdf *of(QWebEnginePage *page, PdfBudget budget = {});

    /// Queues one PDF of the page; `done` runs on the GUI thread once, with the bytes or
    /// the failure text ("生成 PDF 失败").
    void render(Done done);

    /// Jobs still waiting when the page goes fail.
    ~PagePdf() override;

private:
    PagePdf(QWebEnginePage *page, PdfBudget budget);

    struct Job {
        quint64 id = 0;
        Done done;
    };

    void startNext();
    void startPrint(quint64 id, int sheets);
    /// Ends the running job's wait with `result` (the engine may still be working).
    void settle(quint64 id, Result<QByteArray> result);
    /// The engine is done with job `id` (or will never be): the next may start.
    void release(quint64 id);

    QPointer<QWebEnginePage> m_page;
    PdfBudget m_budget;
    std::deque<Job> m_queue;
    quint64 m_nextId = 1;
    quint64 m_running = 0;  ///< the job whose answer is awaited, 0 for none
    quint64 m_engineBusy = 0; ///< the job the engine is still working on, 0 for none
    Done m_runningDone;
    QTimer m_deadline;
    QTimer m_graceTimer;
};

} // namespace qb::print
