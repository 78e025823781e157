/*
 * Adapts ChildProgram for tests that need their event loop to run while they wait. Standard output
 * and error share one log without pipes, and output() puts the text of a failed start in front of
 * that log, so a caller has one place to look.
 */
#include "childprocess.h"

#include <QFileInfo>
#include <QTest>
#include <csignal>

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, const QString& workingDirectory)
{
    m_program = QFileInfo(program).fileName();
    m_startError.clear();
    // stdout and stderr together in a log file of its own, as they came.
    return m_child.start(program, arguments, environment.toStringList(), workingDirectory, {},
                         false, &m_startError);
}

bool ChildProcess::running() const
{
    return m_child.running();
}

qint64 ChildProcess::pid() const
{
    return m_child.running() ? qint64(m_child.pid()) : 0;
}

bool ChildProcess::waitForEnd(int timeout)
{
    return QTest::qWaitFor([this] { return !running(); }, timeout);
}

bool ChildProcess::stop()
{
    if (!running())
        return true;
    ::kill(m_child.pid(), SIGTERM);
    // This wait handles the test's events, whereas ChildProgram's own stop() would block them for
    // the whole time.
    if (waitForEnd(STOP_WAIT))
        return true;
    kill();
    return !running();
}

void ChildProcess::kill()
{
    m_child.kill();
}

QString ChildProcess::output()
{
    return m_startError + QString::fromUtf8(m_child.log());
}
