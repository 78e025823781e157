#include "server/headlessserver.h"

#include "earlycommandline.h"
#include "logcategories.h"
#include "server/mqtthub.h"
#include "server/serverhistory.h"
#include "server/servertexts.h"
#include "server/servertlsoptions.h"
#include "sharedtexts.h"

namespace {
// Every IPv4 address: what the log names as the listener's address without a window.
const QString ANY_ADDRESS = QStringLiteral("0.0.0.0");

void TellUser(const QString& text)
{
    EarlyCommandLine::WriteError(text);
}
} // namespace

HeadlessServer::HeadlessServer(ServerSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

// Defined here because unique_ptr needs the complete MqttHub to delete it, and the header only
// declares that class.
HeadlessServer::~HeadlessServer() = default;

int HeadlessServer::start()
{
    if (m_settings.fromFile)
        qCInfo(lcApp).noquote() << ServerTexts::ConfigurationDetail(m_settings.path);
    QString error;
    m_hub = MqttHub::FromSettings(m_engine, m_settings, &error);
    if (!error.isEmpty()) {
        TellUser(error);
        return EXIT_CONFIG;
    }
    LinkTls tls = ServerTlsOptions::load({m_settings.tlsFiles, m_settings.tlsOnly});
    if (tls.isRequested() && !tls.isUsable()) {
        TellUser(tls.error());
        return EXIT_CONFIG;
    }
    m_engine.connections().setTls(std::move(tls), m_settings.tlsOnly);
    // A history that cannot be kept is warned about; the alarms run without it.
    m_history = ServerHistory::FromSettings(m_engine, m_settings, &error);
    if (m_history)
        m_history->start();
    else
        qCWarning(lcServerHistory).noquote() << error;
    m_hubKey = HubKey(m_settings);
    m_engine.formLoad(false);
    m_engine.setPortText(QString::number(m_settings.port));
    m_engine.Cmd_NIC_Listen_Click(ANY_ADDRESS);
    if (!m_engine.connections().isListening()) {
        TellUser(ServerTexts::CannotListenMessage(m_settings.port));
        return EXIT_FAILED;
    }
    if (m_hub)
        m_hub->start();
    return EXIT_NORMAL;
}

QStringList HeadlessServer::HubKey(const ServerSettings& settings)
{
    QString error;
    return {settings.mqttUrl,          settings.mqttUser,
            settings.mqttPasswordFile, settings.readPassword(&error).value_or(error),
            settings.mqttCaFile,       settings.mqttCertFile,
            settings.mqttKeyFile,      settings.siteName(),
            settings.prefix(),         settings.discoveryPrefix};
}

void HeadlessServer::reload(const ServerSettings& next)
{
    // All that can fail is had before anything changes.
    LinkTls tls = ServerTlsOptions::load({next.tlsFiles, next.tlsOnly});
    if (tls.isRequested() && !tls.isUsable()) {
        qCWarning(lcApp).noquote() << ServerTexts::ReloadRefusedDetail(tls.error());
        return;
    }
    QString historyError;
    const std::optional<HistoryLocation> history = next.historyWithPassword(&historyError);
    if (!history) {
        qCWarning(lcApp).noquote() << ServerTexts::ReloadRefusedDetail(historyError);
        return;
    }
    const QStringList hubKey = HubKey(next);
    const bool hubChanged = hubKey != m_hubKey;
    std::unique_ptr<MqttHub> hub;
    if (hubChanged) {
        QString error;
        hub = MqttHub::FromSettings(m_engine, next, &error);
        if (!error.isEmpty()) {
            qCWarning(lcApp).noquote() << ServerTexts::ReloadRefusedDetail(error);
            return;
        }
    }
    ServerSettings applied = next;
    bool changed = false;
    ConnectionTable& table = m_engine.connections();
    // The files are read anew even under the same names: a rotated certificate keeps its name.
    if (tls.isUsable() || table.tls().isUsable()) {
        const QString name = LinkTls::certificateName(tls.localCertificate());
        const bool on = tls.isUsable();
        table.setTls(std::move(tls), next.tlsOnly);
        qCInfo(lcApp).noquote() << (on ? ServerTexts::ReloadTlsDetail(name)
                                       : ServerTexts::RELOAD_TLS_OFF_DETAIL);
        changed = true;
    }
    if (next.port != m_settings.port) {
        if (table.relisten(next.port)) {
            m_engine.setPortText(QString::number(next.port));
            qCInfo(lcApp).noquote() << ServerTexts::ReloadPortDetail(m_settings.port, next.port);
        } else {
            qCWarning(lcApp).noquote()
                << ServerTexts::ReloadPortFailedDetail(next.port, m_settings.port);
            applied.port = m_settings.port;
        }
        changed = true;
    }
    if (hubChanged) {
        if (m_hub)
            m_hub->stop();
        m_hub = std::move(hub);
        m_hubKey = hubKey;
        if (m_hub)
            m_hub->start();
        qCInfo(lcApp).noquote() << ServerTexts::RELOAD_BROKER_DETAIL;
        changed = true;
    }
    if (reloadHistory(*history, next, &applied))
        changed = true;
    if (!changed)
        qCInfo(lcApp).noquote() << ServerTexts::RELOAD_UNCHANGED_DETAIL;
    if (m_history)
        m_history->recorder().serverReloaded();
    m_settings = applied;
}

bool HeadlessServer::reloadHistory(const HistoryLocation& where, const ServerSettings& next,
                                   ServerSettings* applied)
{
    const HistoryStore::Options options = ServerHistory::OptionsOf(next);
    if (!m_history) { // its password file could not be read at the start
        m_history = std::make_unique<ServerHistory>(m_engine, where, options);
        m_history->start();
        return true;
    }
    const HistoryLocation& running = m_history->store().location();
    const QString from = running.describe();
    const bool moved = where.describe() != from || where.password != running.password;
    const bool retention = next.historyDays != m_settings.historyDays ||
                           next.historyMaxBytes != m_settings.historyMaxBytes;
    if (!moved && !retention)
        return false;
    QString error;
    if (!m_history->moveTo(where, options, &error)) {
        qCWarning(lcApp).noquote()
            << ServerTexts::ReloadHistoryFailedDetail(where.describe(), error, from);
        applied->history = m_settings.history;
        applied->historyPasswordFile = m_settings.historyPasswordFile;
    } else if (moved) {
        qCInfo(lcApp).noquote() << ServerTexts::ReloadHistoryDetail(where.describe());
    }
    if (retention)
        qCInfo(lcApp).noquote() << ServerTexts::ReloadRetentionDetail(next.historyDays,
                                                                      next.historyMaxBytes >> 20);
    return true;
}

void HeadlessServer::stop(int signalNumber)
{
    if (signalNumber != 0)
        qCInfo(lcApp).noquote() << SharedTexts::SignalDetail(signalNumber);
    // The connections first: every command still waiting settles, and its outcome reaches the
    // broker before the hub says the server is offline.
    m_engine.connections().closeAll();
    if (m_hub)
        m_hub->stop();
    if (m_history)
        m_history->stop();
    emit finished();
}
