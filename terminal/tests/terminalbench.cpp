#include "terminalbench.h"

#include "activitylog.h"
#include "testlockname.h"

#include <QCoreApplication>
#include <QFile>

namespace {
const QString CR_LF = QStringLiteral("\r\n");
} // namespace

TerminalBench::TerminalBench(const SaveIni& ini, bool writeIni)
    : lockName(UniqueTestLockName(QStringLiteral("tst_terminal"))), instance(lockName)
{
    adapters.setRecords({{QStringLiteral("eth-test"), QStringLiteral("192.0.2.10"),
                          QStringLiteral("255.255.255.0"), QStringLiteral("192.0.2.1")}});
    pinger.setDefaultAnswer(true);
    if (writeIni) {
        QFile file(iniPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(ini.bytes());
    }
    // Made last: Save.ini has to be in place already, and the fakes handed over are declared
    // before window, so they outlive it.
    window = std::make_unique<TerminalWindow>(adapters, &trayBackend, ports, pinger, dir.path());
}

TerminalBench::~TerminalBench() = default;

bool TerminalBench::load()
{
    return window->formLoad(instance);
}

QString TerminalBench::iniPath() const
{
    return dir.path() + QStringLiteral("/Save.ini");
}

QByteArray TerminalBench::iniBytes() const
{
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList TerminalBench::logLines() const
{
    // "a CR LF b CR LF" splits into "a", "b" and an empty rest, which is dropped; an empty log
    // thus gives an empty list.
    QStringList lines = window->log().text().split(CR_LF);
    lines.removeLast(); // after the last CR LF
    return lines;
}

QStringList TerminalBench::logLinesFrom(int from) const
{
    return logLines().mid(from);
}
