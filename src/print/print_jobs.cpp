/*
 * Runs each job on its own thread and brings the outcome back through a queued call on the GUI
 * thread. The worker list is handled there too and needs no lock; the workers share only the
 * atomic m_abort.
 */
#include "print/print_jobs.h"

#include <QMetaObject>
#include <QPointer>

namespace qb::print {

PrintJobs::PrintJobs(QObject *parent) : QObject(parent) {}

PrintJobs::~PrintJobs()
{
    // Set before the joins, which would otherwise wait for whole jobs.
    m_abort = true;
    for (Worker &w : m_workers)
        if (w.thread.joinable())
            w.thread.join();
}

void PrintJobs::run(Work work, std::function<void(Result<>)> done)
{
    const quint64 id = m_nextId++;
    QPointer<PrintJobs> self(this);
    m_workers.push_back(Worker{id, std::thread([this, self, id, work = std::move(work), done = std::move(done)]() mutable {
        Result<> outcome = work(m_abort);
        // The answer goes back to the GUI thread; a program closing meanwhile drops it.
        QMetaObject::invokeMethod(
            this,
            [self, id, done = std::move(done), outcome = std::move(outcome)]() mutable {
                if (!self)
                    return;
                done(std::move(outcome));
                self->finished(id);
            },
            Qt::QueuedConnection);
    })});
}

void PrintJobs::finished(quint64 id)
{
    for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
        if (it->id != id)
            continue;
        // Posting the outcome was the thread's last step, so this wait is short; erasing a
        // joinable thread would terminate the program.
        if (it->thread.joinable())
            it->thread.join();
        m_workers.erase(it);
        return;
    }
}

} // namespace qb::print
