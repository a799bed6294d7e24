#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace qb {

class AssetStore;

/// Serves the stored front end as the program's own origin.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit SchemeHandler(const AssetStore *assets, QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    const AssetStore *m_assets; ///< owned by the application context, outlives the handler
};

} // namespace qb
