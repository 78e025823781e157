#include "standarderror.h"

#include <QTest>
#include <fcntl.h>
#include <unistd.h>

// Standard error whose reader stops reading: the writer never waits for it.
class tst_StandardError : public QObject
{
    Q_OBJECT
private slots:
    void fullPipeNeverHoldsTheWriter();
    void fileTakesEverything();
};

namespace {
// Everything the pipe holds now.
QByteArray ReadAll(int fd)
{
    QByteArray got;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    return got;
}
} // namespace

void tst_StandardError::fullPipeNeverHoldsTheWriter()
{
    int fds[2];
    QCOMPARE(::pipe2(fds, O_NONBLOCK), 0);
    // The writer's end as standard error has it: blocking.
    QCOMPARE(::fcntl(fds[1], F_SETFL, 0), 0);
    const QByteArray line(99, 'x');
    const QByteArray lineEnd = line + '\n';
    StandardError writer(fds[1]);
    // Far more than a pipe and the writer's room hold, nobody reading: each write returns.
    constexpr int LINES = 20000; // 2 MB
    for (int k = 0; k < LINES; ++k)
        writer.write(lineEnd);
    QVERIFY(writer.waiting() <= StandardError::KEPT);
    QVERIFY(writer.dropped() > 0);
    // Whole lines only, in their order.
    QByteArray got = ReadAll(fds[0]);
    QVERIFY(got.size() > 0);
    QVERIFY(got.endsWith('\n'));
    // The reader is back: what waited comes, then the count of what was dropped, then new lines.
    const qint64 dropped = writer.dropped();
    while (writer.waiting() > 0) {
        got += ReadAll(fds[0]);
        writer.write(QByteArrayView());
    }
    writer.write(QByteArray("last\n"));
    got += ReadAll(fds[0]);
    QCOMPARE(writer.waiting(), 0);
    QCOMPARE(writer.dropped(), 0);
    const QByteArray note = QByteArray::number(dropped) +
                            " bytes of the log were not written to standard error: its reader "
                            "did not keep up\n";
    QVERIFY2(got.endsWith(note + "last\n"), got.right(200).constData());
    const QByteArray lines = got.first(got.size() - note.size() - 5);
    QCOMPARE(lines.size() % lineEnd.size(), 0);
    QCOMPARE(lines, lineEnd.repeated(lines.size() / lineEnd.size()));
    ::close(fds[0]);
    ::close(fds[1]);
}

void tst_StandardError::fileTakesEverything()
{
    char name[] = "/tmp/tst_standarderror_XXXXXX";
    const int fd = ::mkstemp(name);
    QVERIFY(fd >= 0);
    ::unlink(name);
    StandardError writer(fd);
    const QByteArray line = QByteArray(199, 'y') + '\n';
    for (int k = 0; k < 5000; ++k)
        writer.write(line);
    QCOMPARE(writer.dropped(), 0);
    QCOMPARE(writer.waiting(), 0);
    QCOMPARE(::lseek(fd, 0, SEEK_END), off_t(5000 * line.size()));
    ::close(fd);
}

QTEST_GUILESS_MAIN(tst_StandardError)
#include "tst_standarderror.moc"
