#pragma once

#include <QThreadPool>
#include <QWebEngineUrlSchemeHandler>

namespace qb {

class AssetStore;
class Tickets;

/// Content type of the answer to a refused ticket; its body is the refusal's text in UTF-8.
inline constexpr char kTicketRefusalType[] = "text/x-quillbook-refusal";

/// Serves the stored front end as the program's own origin, and the one-time addresses of
/// `tickets`: large answers as they are, and files read off the GUI thread.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    SchemeHandler(const AssetStore *assets, Tickets *tickets, QObject *parent = nullptr);
    ~SchemeHandler() override;
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    void serveTicket(QWebEngineUrlRequestJob *job);
    void readFile(QWebEngineUrlRequestJob *job, std::string path);

    const AssetStore *m_assets; ///< owned by the application context, outlives the handler
    Tickets *m_tickets;         ///< owned by the shell, outlives the handler; may be null
    QThreadPool m_readers;      ///< file reads; waited for before the handler goes
};

} // namespace qb
