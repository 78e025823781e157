#include "server/serverhistory.h"

#include "logcategories.h"
#include "server/serversettings.h"
#include "server/servertexts.h"

std::unique_ptr<ServerHistory>
ServerHistory::FromSettings(ServerEngine& engine, const ServerSettings& settings, QString* error)
{
    const std::optional<HistoryLocation> where = settings.historyWithPassword(error);
    if (!where)
        return nullptr;
    HistoryStore::Options options;
    options.days = settings.historyDays;
    options.maxBytes = settings.historyMaxBytes;
    return std::make_unique<ServerHistory>(engine, *where, options);
}

ServerHistory::ServerHistory(ServerEngine& engine, HistoryLocation where,
                             HistoryStore::Options options, QObject* parent)
    : QObject(parent), m_store(std::move(where), std::move(options)), m_recorder(engine, m_store)
{
}

ServerHistory::~ServerHistory()
{
    stop();
}

void ServerHistory::start()
{
    qCInfo(lcServerHistory).noquote()
        << ServerTexts::HistoryOpenedDetail(m_store.location().describe());
    m_store.open();
    m_recorder.serverStarted();
}

void ServerHistory::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_recorder.serverStopped();
    m_store.flush();
}
