#include "commandrun.h"

#include <QProcess>

CommandRun RunCommand(const QProcessEnvironment& environment, const QString& program,
                      const QStringList& arguments, int timeout)
{
    CommandRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.finished = true;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    run.succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}
