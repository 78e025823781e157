#include "singleinstance.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_SingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondCopyIsRefused();
    void lockOfKilledCopyIsTakenOver();
    void oneCopyPerFile_data();
    void oneCopyPerFile();
    void unwritableDirectoryLocksInTheSharedPlace();
    void noSharedPlaceRunsNoCopy();

private:
    QTemporaryDir m_runtime;
};

void tst_SingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    // The XDG specification wants the runtime directory open to its owner only, mode 0700.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_SingleInstance::secondCopyIsRefused()
{
    SingleInstance first(QStringLiteral("quillon_test"));
    QVERIFY(first.acquire());
    QVERIFY(first.lockPath().startsWith(m_runtime.path()));
    SingleInstance second(QStringLiteral("quillon_test"));
    QVERIFY(!second.acquire());
    QVERIFY(first.acquire()); // asking again keeps the lock
}

void tst_SingleInstance::lockOfKilledCopyIsTakenOver()
{
    // A lock file naming a process that no longer runs, as a killed copy leaves it.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    const QString path = m_runtime.path() + QStringLiteral("/quillon_stale.lock");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One item per line: process id, program name, host name. A process id means something only on
    // its own host, so the name written is this machine's.
    file.write(QByteArray::number(deadPid) + "\nquillon\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    file.close();

    SingleInstance next(QStringLiteral("quillon_stale"));
    QVERIFY(next.acquire());
}

void tst_SingleInstance::oneCopyPerFile_data()
{
    QTest::addColumn<QString>("second"); // the second copy's file, relative to the first's
    QTest::addColumn<bool>("refused");
    QTest::newRow("the same file") << QStringLiteral("a/Save.ini") << true;
    QTest::newRow("the same file by another path") << QStringLiteral("a/../a/./Save.ini") << true;
    // link points to directory a, so both paths reach one file although their texts differ.
    QTest::newRow("the same file through a link") << QStringLiteral("link/Save.ini") << true;
    QTest::newRow("another file") << QStringLiteral("b/Save.ini") << false;
}

void tst_SingleInstance::oneCopyPerFile()
{
    QFETCH(QString, second);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& sub : {QStringLiteral("a"), QStringLiteral("b")}) {
        QVERIFY(QDir(dir.path()).mkpath(sub));
        // Opening for writing creates the empty file, so the paths under test lead to something
        // that exists.
        QFile file(dir.filePath(sub + QStringLiteral("/Save.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("link"))));

    SingleInstance first(QStringLiteral("quillon_test"),
                         dir.filePath(QStringLiteral("a/Save.ini")));
    QVERIFY(first.acquire());
    // Beside the file, not in this user's runtime directory: another user's copy sees it.
    QCOMPARE(first.lockPath(), dir.filePath(QStringLiteral("a/.Save.ini.lock")));
    SingleInstance other(QStringLiteral("quillon_test"), dir.filePath(second));
    // first still holds its lock here, so the result depends on the second path alone.
    QCOMPARE(other.acquire(), !refused);
    // A lock of the program's name alone is another matter.
    SingleInstance byName(QStringLiteral("quillon_test"));
    QVERIFY(byName.acquire());
}

void tst_SingleInstance::unwritableDirectoryLocksInTheSharedPlace()
{
    // A directory no copy may write (here one that is not there at all, which root cannot write
    // either): every copy, whoever runs it, meets in the shared place, never in its own.
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    const QString file = QStringLiteral("/nonexistent/quillon/Save.ini");
    SingleInstance first(QStringLiteral("quillon_test"), file, shared.path());
    QVERIFY(first.acquire());
    QVERIFY2(first.lockPath().startsWith(shared.path() + QStringLiteral("/quillon_test-")),
             qPrintable(first.lockPath()));
    QVERIFY(!first.lockPath().startsWith(m_runtime.path()));
    SingleInstance second(QStringLiteral("quillon_test"), file, shared.path());
    QVERIFY(!second.acquire());
    QVERIFY(second.lockError().isEmpty()); // refused as a second copy, not for want of a place
    SingleInstance other(QStringLiteral("quillon_test"), QStringLiteral("/nonexistent/b/Save.ini"),
                         shared.path());
    QVERIFY(other.acquire());
    QVERIFY(other.lockPath() != first.lockPath());
}

void tst_SingleInstance::noSharedPlaceRunsNoCopy()
{
    SingleInstance lonely(QStringLiteral("quillon_test"),
                          QStringLiteral("/nonexistent/quillon/Save.ini"),
                          QStringLiteral("/nonexistent/run/quillon"));
    QVERIFY(!lonely.acquire());
    QCOMPARE(lonely.lockError(),
             QStringLiteral("no place for the single-copy lock: neither /nonexistent/quillon nor "
                            "/nonexistent/run/quillon is writable (the package makes "
                            "/nonexistent/run/quillon for the group quillon)"));
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
