#include "server/serverhistory.h"

#include "logcategories.h"
#include "server/serversettings.h"
#include "server/servertexts.h"

#include <algorithm>

std::unique_ptr<ServerHistory>
ServerHistory::fromSettings(ServerEngine& engine, const ServerSettings& settings, QString* error)
{
    const std::optional<HistoryLocation> where = settings.historyWithPassword(error);
    if (!where)
        return nullptr;
    return std::make_unique<ServerHistory>(engine, *where, optionsOf(settings));
}

HistoryStore::Options ServerHistory::optionsOf(const ServerSettings& settings)
{
    HistoryStore::Options options;
    options.days = settings.historyDays;
    options.maxBytes = settings.historyMaxBytes;
    return options;
}

ServerHistory::ServerHistory(ServerEngine& engine, HistoryLocation where,
                             HistoryStore::Options options, QObject* parent)
    : QObject(parent),
      m_store(std::make_unique<HistoryStore>(std::move(where), std::move(options))),
      m_recorder(engine, *m_store)
{
    connect(&m_recorder, &HistoryRecorder::sinkReleased, this, &ServerHistory::release);
}

ServerHistory::~ServerHistory()
{
    stop();
}

void ServerHistory::start()
{
    qCInfo(lcServerHistory).noquote()
        << ServerTexts::HistoryOpenedDetail(m_store->location().describe());
    m_store->open();
    m_recorder.serverStarted();
}

void ServerHistory::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_recorder.serverStopped();
    m_store->flush();
    m_retired.clear(); // each writes what waits as it closes
}

bool ServerHistory::moveTo(const HistoryLocation& where, const HistoryStore::Options& options,
                           QString* error)
{
    const HistoryLocation& now = m_store->location();
    if (where.describe() == now.describe() && where.password == now.password) {
        m_store->setRetention(options.days, options.maxBytes);
        return true;
    }
    auto next = std::make_unique<HistoryStore>(where, options);
    if (!next->open()) {
        *error = next->lastError();
        m_store->setRetention(options.days, options.maxBytes);
        return false;
    }
    m_store->flush();
    m_recorder.setSink(*next);
    if (m_recorder.waitsFor(m_store.get()))
        m_retired.push_back(std::move(m_store));
    m_store = std::move(next);
    return true;
}

void ServerHistory::release(HistorySink* sink)
{
    // Erased after the recorder's settle returned: the store's destructor writes the outcome.
    const auto found = std::find_if(m_retired.begin(), m_retired.end(),
                                    [sink](const auto& store) { return store.get() == sink; });
    if (found != m_retired.end())
        m_retired.erase(found);
}
