#include "childprocess.h"

#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

ChildProcess::ChildProcess()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test killed by its timeout must not leave displays or programs behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, const QString& workingDirectory)
{
    m_program = QFileInfo(program).fileName();
    m_output.clear();
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(workingDirectory);
    m_process.start(program, arguments);
    return m_process.waitForStarted(START_WAIT);
}

bool ChildProcess::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

qint64 ChildProcess::pid() const
{
    return m_process.processId();
}

bool ChildProcess::waitForEnd(int timeout)
{
    return QTest::qWaitFor([this] { return !running(); }, timeout);
}

bool ChildProcess::stop()
{
    if (!running())
        return true;
    m_process.terminate();
    if (waitForEnd(STOP_WAIT))
        return true;
    kill();
    return !running();
}

void ChildProcess::kill()
{
    if (!running())
        return;
    m_process.kill();
    m_process.waitForFinished(STOP_WAIT);
}

QString ChildProcess::output()
{
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_output;
}
