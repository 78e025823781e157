#include "singleinstance.h"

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

private:
    QTemporaryDir m_runtime;
};

void tst_SingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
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
    file.write(QByteArray::number(deadPid) + "\nquillon\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    file.close();

    SingleInstance next(QStringLiteral("quillon_stale"));
    QVERIFY(next.acquire());
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
