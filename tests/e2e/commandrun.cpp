/*
 * Runs one helper program to its end without an event loop and gathers its results: stdout is
 * polled and read here, while stderr comes from the child's own log file afterwards.
 */
#include "commandrun.h"

#include "childprogram.h"

#include <QElapsedTimer>
#include <poll.h>
#include <unistd.h>

CommandRun RunCommand(const QProcessEnvironment& environment, const QString& program,
                      const QStringList& arguments, int timeout)
{
    CommandRun run;
    ChildProgram child;
    QString error;
    if (!child.start(program, arguments, environment.toStringList(), {}, {}, true, &error)) {
        run.finished = true;
        run.errors = error;
        return run;
    }
    child.closeStdin();
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    char buffer[4096];
    for (;;) {
        const qint64 left = timeout - clock.elapsed();
        pollfd p{child.stdoutFd(), POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        const ssize_t n = ::read(child.stdoutFd(), buffer, sizeof buffer);
        if (n <= 0)
            break; // the end of its output
        output.append(buffer, n);
    }
    // One clock covers reading and waiting. A closed stdout does not prove that the program has
    // ended, so this waits for what is left of timeout, at least 0. After a kill the output read
    // so far is dropped.
    if (!child.waitForEnd(int(qMax<qint64>(0, timeout - clock.elapsed())))) {
        child.kill();
        return run;
    }
    run.finished = true;
    run.output = QString::fromUtf8(output);
    run.errors = QString::fromUtf8(child.log());
    run.succeeded = child.succeeded();
    return run;
}
