#include "server/headlessserver.h"

#include "earlycommandline.h"
#include "logcategories.h"
#include "server/mqtthub.h"
#include "server/servertexts.h"
#include "server/servertlsoptions.h"

namespace {
// Every IPv4 address: what the log names as the listener's address without a window.
const QString ANY_ADDRESS = QStringLiteral("0.0.0.0");

void tellUser(const QString& text)
{
    EarlyCommandLine::WriteError(text);
}
} // namespace

HeadlessServer::HeadlessServer(ServerSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

HeadlessServer::~HeadlessServer() = default;

int HeadlessServer::start()
{
    if (m_settings.fromFile)
        qCInfo(lcApp).noquote() << ServerTexts::ConfigurationDetail(m_settings.path);
    QString error;
    m_hub = MqttHub::FromSettings(m_engine, m_settings, &error);
    if (!error.isEmpty()) {
        tellUser(error);
        return EXIT_FAILED;
    }
    LinkTls tls = ServerTlsOptions::load({m_settings.tlsFiles, m_settings.tlsOnly});
    if (tls.isRequested() && !tls.isUsable()) {
        tellUser(tls.error());
        return EXIT_FAILED;
    }
    m_engine.connections().setTls(std::move(tls), m_settings.tlsOnly);
    m_engine.Form_Load(false);
    m_engine.setPortText(QString::number(m_settings.port));
    m_engine.Cmd_NIC_Listen_Click(ANY_ADDRESS);
    if (!m_engine.connections().isListening()) {
        tellUser(ServerTexts::CannotListenMessage(m_settings.port));
        return EXIT_FAILED;
    }
    if (m_hub)
        m_hub->start();
    return EXIT_NORMAL;
}

void HeadlessServer::stop(int signalNumber)
{
    if (signalNumber != 0)
        qCInfo(lcApp).noquote() << ServerTexts::SignalDetail(signalNumber);
    if (m_hub)
        m_hub->stop();
    m_engine.connections().closeAll();
    emit finished();
}
