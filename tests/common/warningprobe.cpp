// A test program whose one unexpected warning must fail it: run by tst_failonwarning.
#include <QTest>

class WarningProbe : public QObject
{
    Q_OBJECT
private slots:
    void expectedWarningPasses()
    {
        QTest::ignoreMessage(QtWarningMsg, "expected");
        qWarning("expected");
    }
    void unexpectedWarningFails() { qWarning("unexpected"); }
    void platformNotePasses() { qWarning("This plugin does not support raise()"); }
    void laterFunctionIsCheckedAgain() { qWarning("unexpected again"); }
};

QTEST_GUILESS_MAIN(WarningProbe)
#include "warningprobe.moc"
