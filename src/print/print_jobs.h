#pragma once

#include "lib/result.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <thread>

namespace qb::print {

/// The print jobs running on worker threads. The dialog and the replies stay on the GUI
/// thread; only the rendering and the painting run on a worker. Closing the program ends
/// running jobs at their next page and waits for them.
class PrintJobs : public QObject {
    Q_OBJECT
public:
    using Work = std::function<Result<>(const std::atomic<bool> &abort)>;

    explicit PrintJobs(QObject *parent = nullptr);
    ~PrintJobs() override;

    /// Runs `work` on a thread of its own; `done` gets its outcome on the GUI thread.
    void run(Work work, std::function<void(Result<>)> done);

private:
    struct Worker {
        quint64 id;
        std::thread thread;
    };

    void finished(quint64 id);

    std::atomic<bool> m_abort{false};
    std::list<Worker> m_workers;
    quint64 m_nextId = 1;
};

} // namespace qb::print
