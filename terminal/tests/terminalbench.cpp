#include "terminalbench.h"

#include "activitylog.h"

#include <QCoreApplication>
#include <QFile>

namespace {
const QString CR_LF = QStringLiteral("\r\n");

// Lock files go to a runtime directory of the test run's own.
QString privateRuntimeDir()
{
    static QTemporaryDir runtime;
    static const bool set = [] {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }();
    Q_UNUSED(set);
    return runtime.path();
}

// Every bench has its own lock, so that benches in one run or in parallel runs never meet.
QString uniqueLockName()
{
    static int counter = 0;
    return QStringLiteral("tst_terminal_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}
} // namespace

TerminalBench::TerminalBench(const SaveIni& ini, bool writeIni)
    : lockName((privateRuntimeDir(), uniqueLockName())), instance(lockName)
{
    adapters.setRecords({{QStringLiteral("eth-test"), QStringLiteral("192.0.2.10"),
                          QStringLiteral("255.255.255.0"), QStringLiteral("192.0.2.1")}});
    pinger.setDefaultAnswer(true);
    if (writeIni) {
        QFile file(iniPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(ini.bytes());
    }
    window = std::make_unique<TerminalWindow>(adapters, &trayBackend, ports, pinger, dir.path());
}

TerminalBench::~TerminalBench() = default;

bool TerminalBench::load()
{
    return window->Form_Load(instance);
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
    QStringList lines = window->log().text().split(CR_LF);
    lines.removeLast(); // after the last CR LF
    return lines;
}

QStringList TerminalBench::logLinesFrom(int from) const
{
    return logLines().mid(from);
}
