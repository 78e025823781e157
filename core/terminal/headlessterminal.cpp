#include "terminal/headlessterminal.h"

#include "earlycommandline.h"
#include "logcategories.h"
#include "regularfile.h"
#include "sharedtexts.h"
#include "singleinstance.h"
#include "terminal/serveraddress.h"
#include "terminal/terminaltexts.h"

#include <QFile>
#include <QFileInfo>

using namespace TerminalTexts;

namespace {
const QByteArray UTF8_MARK = QByteArrayLiteral("\xEF\xBB\xBF");

// "quillon_terminal: text", with the error priority when standard error is the journal.
void TellUser(const QString& text)
{
    EarlyCommandLine::WriteError(text);
}
} // namespace

HeadlessTerminal::HeadlessTerminal(SerialPortFactory& ports, Pinger& pinger,
                                   const QString& programDir, const QString& configPath,
                                   QObject* parent)
    : QObject(parent), m_engine(ports, pinger, programDir, configPath)
{
    // No pane to mirror: the link makes no per-command lines for it.
    m_engine.link().setPaneShown(false);
}

int HeadlessTerminal::start(SingleInstance& instance)
{
    const QString path = m_engine.Strpath();
    // One look at the file, before the lock: whether it is there, can be read, and starts with
    // a UTF-8 mark. A missing or unreadable file is told before a second copy is.
    if (!QFileInfo::exists(path)) {
        TellUser(SharedTexts::ConfigNotFoundMessage(path));
        return EXIT_CONFIG;
    }
    // A small regular file only: a device or a FIFO named here must not hang the start.
    QString why;
    const std::optional<QByteArray> bytes = RegularFile::Read(path, &why);
    if (!bytes) {
        TellUser(SharedTexts::ConfigUnreadableMessage(path, why));
        return EXIT_CONFIG;
    }
    // Read as GBK, a UTF-8 mark swallows the "[" of the first section: the window would find
    // no [System] and take no server address from it.
    const bool utf8Mark = bytes->startsWith(UTF8_MARK);
    switch (m_engine.formLoad(instance)) {
    case TerminalEngine::LoadResult::Loaded:
        break;
    case TerminalEngine::LoadResult::SecondCopy:
        if (!instance.lockError().isEmpty()) {
            TellUser(instance.lockError());
            return EXIT_CONFIG;
        }
        TellUser(SecondCopyMessage(instance.lockPath()));
        return EXIT_SECOND_COPY;
    case TerminalEngine::LoadResult::ConfigMissing:
        // Found above, so it went away in between: told as missing all the same.
        TellUser(SharedTexts::ConfigNotFoundMessage(path));
        return EXIT_CONFIG;
    }
    if (utf8Mark) {
        TellUser(Utf8MarkMessage(path));
        return EXIT_CONFIG;
    }
    // The address the window's field would take, or none: then the window would show 0.0.0.0.
    const QString serverIp = m_engine.config().Server_IP;
    const ServerAddress::Result address = ServerAddress::Parse(serverIp);
    if (address.isError()) {
        TellUser(ServerIpInvalidMessage(path, serverIp, address.description.simplified()));
        return EXIT_CONFIG;
    }
    m_engine.link().setServerAddress(address.text());
    m_engine.link().switchOn();
    if (!m_engine.link().isOn()) {
        TellUser(NoUnitInUseMessage(path));
        return EXIT_CONFIG;
    }
    return EXIT_NORMAL;
}

void HeadlessTerminal::reload()
{
    qCInfo(lcApp).noquote() << RELOAD_DETAIL;
    m_engine.reload();
}

void HeadlessTerminal::stop(int signalNumber)
{
    if (signalNumber != 0)
        qCInfo(lcApp).noquote() << SharedTexts::SignalDetail(signalNumber);
    // Switching off stops both timers and closes the socket and every port, quietly.
    if (m_engine.link().isOn())
        m_engine.link().switchOff();
    m_engine.closeAll();
    emit finished();
}
