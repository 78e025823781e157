#include "terminal/unitline.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// One unit's line: one command on it at a time, the others waiting in order, and every answer
// judged for the command that was on the line when it came.
class tst_UnitLine : public QObject
{
    Q_OBJECT
private slots:
    void oneCommandAtATime_data();
    void oneCommandAtATime();
    void bytesReadJustBeforeAWriteAreNoAnswer();
};

namespace {
const QByteArray RIGHT = QByteArray::fromHex("0110001A0001200E");
const QByteArray WRONG = QByteArray::fromHex("0110001A0001200F");
constexpr int WAIT = 300;        // milliseconds a command on the line waits for its answer
constexpr int QUEUE_WAIT = 500;  // milliseconds a command waits for the line
constexpr int ANSWER_AFTER = 10; // milliseconds from a write to the unit's answer

enum class Action
{
    Submit,   // a command for the unit; its number counts from 0
    LosePort, // the device goes away: writes fail, and the line is told
    Cancel,   // the connection is gone
};
// At a time in milliseconds from the first step.
struct Step
{
    int at = 0;
    Action action = Action::Submit;
    int count = 1; // commands submitted at once
};

// A command frame whose serial frame ends with its number, so that a write names its command.
QByteArray Command(int number)
{
    return QByteArray::fromHex("FA0102") + QByteArray::fromHex("0110001A00010000") + char(number);
}

QStringList Expected(std::initializer_list<QString> head, const QString& each, int from, int to)
{
    QStringList events(head);
    for (int k = from; k <= to; ++k)
        events << each.arg(k);
    return events;
}

// The unit at the far end of the line: takes each write, or refuses it once its port is gone,
// and answers the writes it has an answer for after ANSWER_AFTER; the events in their order.
struct UnitBench
{
    explicit UnitBench(QList<QByteArray> answersToWrites) : answers(std::move(answersToWrites))
    {
        line.setWait(WAIT);
        line.setQueueWait(QUEUE_WAIT);
        QObject::connect(&line, &UnitLine::concluded,
                         [this](int, DeliveryOutcome o, quint16 s, const QByteArray& command,
                                const QByteArray& answer) {
                             const char* what = o == DeliveryOutcome::Confirmed     ? "confirmed"
                                                : o == DeliveryOutcome::NoAnswer    ? "no answer"
                                                : o == DeliveryOutcome::WrongAnswer ? "wrong answer"
                                                                                    : "not written";
                             events << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(s);
                             // The verdict names the command it is on and the bytes that
                             // decided it.
                             if (command != Command(s))
                                 events << QStringLiteral("the command of another");
                             if (answer != (o == DeliveryOutcome::Confirmed     ? RIGHT
                                            : o == DeliveryOutcome::WrongAnswer ? WRONG
                                                                                : QByteArray()))
                                 events << QStringLiteral("answer ") +
                                               QString::fromLatin1(answer.toHex());
                         });
        QObject::connect(&line, &UnitLine::dropped,
                         [this](int, quint16 s, const QByteArray& command, bool written,
                                const QByteArray& answer) {
                             events
                                 << QStringLiteral("dropped %1%2%3")
                                        .arg(s)
                                        .arg(QLatin1String(written ? " written" : ""))
                                        .arg(answer.isEmpty() ? QString()
                                                              : QStringLiteral(" after ") +
                                                                    QString::number(answer.size()));
                             if (command != Command(s))
                                 events << QStringLiteral("the command of another");
                         });
        QObject::connect(&line, &UnitLine::laterWritten, [this](int, quint16 s, const QByteArray&) {
            events << QStringLiteral("later %1").arg(s);
        });
        QObject::connect(&line, &UnitLine::laterNotWritten,
                         [this](int, quint16 s, const QByteArray&, UnitLine::Took why) {
                             events << QStringLiteral("%1 %2")
                                           .arg(QLatin1String(why == UnitLine::Took::WaitedTooLong
                                                                  ? "waited too long"
                                                                  : "port closed"))
                                           .arg(s);
                         });
    }
    bool write(QByteArrayView serialFrame)
    {
        if (portGone)
            return false;
        const int number = quint8(serialFrame.back());
        events << QStringLiteral("write %1").arg(number);
        const qsizetype index = writes++;
        if (index < answers.size() && !answers[index].isEmpty())
            QTimer::singleShot(ANSWER_AFTER, &line,
                               [this, answer = answers[index]] { line.feed(answer); });
        return true;
    }

    QList<QByteArray> answers; // to write k, nothing when empty
    qsizetype writes = 0;
    bool portGone = false;
    QStringList events;
    UnitLine line{2, [this](QByteArrayView serialFrame) { return write(serialFrame); }};
};
} // namespace
Q_DECLARE_METATYPE(QList<Step>)

void tst_UnitLine::oneCommandAtATime_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<QByteArray>>("answers"); // to the writes, in their order
    QTest::addColumn<QStringList>("events");        // writes, verdicts and ends, in order
    QTest::addColumn<QStringList>("took");          // what submit said of each command
    const QByteArray none;
    QTest::newRow("50 ms apart, only the second acknowledged")
        << QList<Step>{{0}, {50}} << QList<QByteArray>{none, RIGHT}
        << QStringList{"write 0", "no answer 0", "write 1", "later 1", "confirmed 1"}
        << QStringList{"Written", "Waits"};
    QTest::newRow("50 ms apart, each acknowledged: the second finds the line free")
        << QList<Step>{{0}, {50}} << QList<QByteArray>{RIGHT, RIGHT}
        << QStringList{"write 0", "confirmed 0", "write 1", "confirmed 1"}
        << QStringList{"Written", "Written"};
    QTest::newRow("three at once, a wrong answer in between")
        << QList<Step>{{0, Action::Submit, 3}} << QList<QByteArray>{RIGHT, WRONG, RIGHT}
        << QStringList{"write 0",        "confirmed 0", "write 1", "later 1",
                       "wrong answer 1", "write 2",     "later 2", "confirmed 2"}
        << QStringList{"Written", "Waits", "Waits"};
    QTest::newRow("two answers in one piece: the second came before the second write")
        << QList<Step>{{0, Action::Submit, 2}} << QList<QByteArray>{RIGHT + RIGHT}
        << QStringList{"write 0", "confirmed 0", "write 1", "later 1", "no answer 1"}
        << QStringList{"Written", "Waits"};
    QTest::newRow("free again: the next goes out at once")
        << QList<Step>{{0}, {WAIT + 100}} << QList<QByteArray>{none, RIGHT}
        << QStringList{"write 0", "no answer 0", "write 1", "confirmed 1"}
        << QStringList{"Written", "Written"};
    QTest::newRow("port lost: the one on the line ends, those waiting are not written")
        << QList<Step>{{0, Action::Submit, 3}, {50, Action::LosePort}} << QList<QByteArray>{}
        << QStringList{"write 0", "no answer 0", "port closed 1", "port closed 2"}
        << QStringList{"Written", "Waits", "Waits"};
    QTest::newRow("connection gone: each ends without a verdict, once")
        << QList<Step>{{0, Action::Submit, 3}, {50, Action::Cancel}}
        << QList<QByteArray>{none, RIGHT, RIGHT}
        << QStringList{"write 0", "dropped 0 written", "dropped 1", "dropped 2"}
        << QStringList{"Written", "Waits", "Waits"};
    QTest::newRow("connection gone halfway through an answer")
        << QList<Step>{{0, Action::Submit, 2}, {50, Action::Cancel}}
        << QList<QByteArray>{RIGHT.first(5)}
        << QStringList{"write 0", "dropped 0 written after 5", "dropped 1"}
        << QStringList{"Written", "Waits"};
    // A silent unit: one command at a time, so most wait too long and end unwritten, and what
    // finds the queue full ends at once.
    const int all = 1 + UnitLine::QUEUE_LIMIT + 2;
    QStringList took{QStringLiteral("Written")};
    for (int k = 1; k < all; ++k)
        took << QLatin1String(k <= UnitLine::QUEUE_LIMIT ? "Waits" : "QueueFull");
    QTest::newRow("silent unit, more than the queue holds")
        << QList<Step>{{0, Action::Submit, all}} << QList<QByteArray>{}
        << Expected({"write 0", "no answer 0", "write 1", "later 1", "no answer 1"},
                    QStringLiteral("waited too long %1"), 2, UnitLine::QUEUE_LIMIT)
        << took;
}

void tst_UnitLine::oneCommandAtATime()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, events);
    QFETCH(QStringList, took);
    UnitBench unit(answers);
    QStringList tookSeen;
    QElapsedTimer clock;
    clock.start();
    int next = 0;
    for (const Step& step : std::as_const(steps)) {
        const qint64 left = step.at - clock.elapsed();
        if (left > 0)
            QTest::qWait(int(left));
        switch (step.action) {
        case Action::Submit:
            for (int k = 0; k < step.count; ++k, ++next)
                tookSeen << QString::fromLatin1(QMetaEnum::fromType<UnitLine::Took>().valueToKey(
                    int(unit.line.submit(quint16(next), Command(next)))));
            break;
        case Action::LosePort:
            unit.portGone = true;
            unit.line.finish();
            break;
        case Action::Cancel:
            unit.line.cancel();
            break;
        }
    }
    QCOMPARE(tookSeen, took);
    QTRY_COMPARE_WITH_TIMEOUT(unit.line.waitingCount(), 0, 20 * WAIT);
    // Nothing more comes of it: no second verdict, no late write. Every timer of the line and
    // of the unit's answers started by now ends before a line's wait started now.
    UnitLine later(3, [](QByteArrayView) { return true; });
    later.setWait(WAIT);
    QSignalSpy laterConcluded(&later, &UnitLine::concluded);
    QCOMPARE(later.submit(0, Command(0)), UnitLine::Took::Written);
    QVERIFY(laterConcluded.wait(20 * WAIT));
    QCOMPARE(unit.events, events);
    QVERIFY(!unit.line.watching());
}

void tst_UnitLine::bytesReadJustBeforeAWriteAreNoAnswer()
{
    // The port reads what it holds right before a write; those bytes came before the command
    // and must not count as its answer.
    QStringList verdicts;
    UnitLine* self = nullptr;
    UnitLine line(1, [&self](QByteArrayView) {
        self->feed(RIGHT);
        return true;
    });
    self = &line;
    line.setWait(100);
    connect(&line, &UnitLine::concluded, this,
            [&verdicts](int, DeliveryOutcome o, quint16 s, const QByteArray&,
                        const QByteArray& answer) {
                verdicts << QStringLiteral("%1 %2 %3").arg(int(o)).arg(s).arg(answer.size());
            });
    QCOMPARE(line.submit(7, Command(7)), UnitLine::Took::Written);
    QTRY_COMPARE(verdicts, QStringList{QStringLiteral("1 7 0")});
}

QTEST_GUILESS_MAIN(tst_UnitLine)
#include "tst_unitline.moc"
