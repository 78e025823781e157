#include "headlessterminal.h"

#include "earlycommandline.h"
#include "logcategories.h"
#include "singleinstance.h"

#include <QFile>
#include <QFileInfo>

namespace {
// "quillon_terminal: text", with the error priority when standard error is the journal.
void tellUser(const QString& text)
{
    EarlyCommandLine::WriteError(text);
}
} // namespace

HeadlessTerminal::HeadlessTerminal(SerialPortFactory& ports, Pinger& pinger,
                                   const QString& programDir, const QString& configPath,
                                   QObject* parent)
    : QObject(parent), m_engine(ports, pinger, programDir, configPath)
{
}

int HeadlessTerminal::start(SingleInstance& instance)
{
    const QString path = m_engine.Strpath();
    const QFileInfo info(path);
    if (!info.isFile()) {
        tellUser(QStringLiteral("configuration file %1 not found").arg(path));
        return EXIT_CONFIG;
    }
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        tellUser(QStringLiteral("configuration file %1 cannot be read: %2")
                     .arg(path, file.errorString()));
        return EXIT_CONFIG;
    }
    switch (m_engine.Form_Load(instance)) {
    case TerminalEngine::LoadResult::Loaded:
        break;
    case TerminalEngine::LoadResult::SecondCopy:
        tellUser(QStringLiteral("another copy is running (lock %1)").arg(instance.lockPath()));
        return EXIT_SECOND_COPY;
    case TerminalEngine::LoadResult::ConfigMissing:
        tellUser(QStringLiteral("configuration file %1 not found").arg(path));
        return EXIT_CONFIG;
    }
    m_engine.link().Cmd_NIC_Connect_Click();
    if (!m_engine.link().isOn()) {
        tellUser(QStringLiteral("no alarm unit is in use in %1").arg(path));
        return EXIT_CONFIG;
    }
    return EXIT_NORMAL;
}

void HeadlessTerminal::reload()
{
    qCInfo(lcApp).noquote() << "SIGHUP received, reading the configuration again";
    m_engine.reload();
}

void HeadlessTerminal::stop(int signalNumber)
{
    if (signalNumber != 0)
        qCInfo(lcApp).noquote() << "signal" << signalNumber << "received, closing";
    // Switching off stops both timers and closes the socket and every port, quietly.
    if (m_engine.link().isOn())
        m_engine.link().Cmd_NIC_Connect_Click();
    m_engine.closeAll();
    emit finished();
}
