#include "historybench.h"

#include "deliveryreport.h"
#include "historywindow.h"
#include "procstats.h"
#include "samplestats.h"
#include "server/historyrecorder.h"
#include "server/historystore.h"
#include "server/serverengine.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {
QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString Ms(double ms)
{
    return QString::number(ms, 'f', 3) + QStringLiteral(" ms");
}
} // namespace

bool HistoryBench::run(const Load& load, int millionRows, const QString& directory)
{
    Out() << "== commands at " << load.rate << "/s for " << load.seconds
          << " s to a terminal on loopback (server engine in this process)\n";
    if (!commands(load, false, directory) || !commands(load, true, directory))
        return false;
    Out() << "== the 历史记录 window on " << millionRows << " rows\n";
    return window(millionRows, directory);
}

bool HistoryBench::commands(const Load& load, bool history, const QString& directory)
{
    ServerEngine engine;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<HistoryRecorder> recorder;
    if (history) {
        HistoryLocation where;
        where.path = directory + QStringLiteral("/load.sqlite");
        QFile::remove(where.path);
        store = std::make_unique<HistoryStore>(where);
        recorder = std::make_unique<HistoryRecorder>(engine, *store);
        if (!store->open())
            return false;
    }
    engine.formLoad(false);
    engine.setPortText(QStringLiteral("0"));
    engine.Cmd_NIC_Listen_Click(QStringLiteral("127.0.0.1"));
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, engine.connections().listeningPort());
    if (!terminal.waitForConnected(5000))
        return false;
    terminal.write(QByteArray::fromHex("FA010108"));
    if (!QTest::qWaitFor([&] { return engine.announcedCount(1) == 8; }, 5000))
        return false;

    // Each command's time from the send to its arrival at the terminal, in sending order.
    std::vector<qint64> sentAt;
    std::vector<double> latency;
    QElapsedTimer clock;
    clock.start();
    QByteArray buffer;
    size_t arrived = 0;
    QObject::connect(&terminal, &QTcpSocket::readyRead, &terminal, [&] {
        buffer += terminal.readAll();
        const qint64 now = clock.nsecsElapsed();
        while (buffer.size() >= 12) {
            const int unit = quint8(buffer.at(2));
            buffer.remove(0, 12);
            if (arrived < sentAt.size())
                latency.push_back(double(now - sentAt[arrived]) / 1e6);
            ++arrived;
            terminal.write(DeliveryReport::MakeFrame(unit, DeliveryOutcome::Confirmed));
        }
    });
    constexpr int TICK = 10; // milliseconds
    const int perTick = qMax(1, load.rate * TICK / 1000);
    const int ticks = load.seconds * 1000 / TICK;
    int tick = 0;
    int unit = 0;
    int sent = 0;
    const long rssBefore = ProcStats::rssKb(getpid());
    long rssMiddle = 0;
    qint64 maxWaiting = 0;
    std::vector<double> flushes; // milliseconds each write of a turn took
    if (store)
        QObject::connect(store.get(), &HistoryStore::written, &engine,
                         [&](int, qint64 us) { flushes.push_back(double(us) / 1000); });
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    sender.setInterval(TICK);
    QObject::connect(&sender, &QTimer::timeout, &sender, [&] {
        for (int i = 0; i < perTick; ++i) {
            sentAt.push_back(clock.nsecsElapsed());
            engine.sendCommand(1, 1 + unit++ % 8, 5, QStringLiteral("MQTT bench/set"));
            ++sent;
        }
        if (store)
            maxWaiting = qMax(maxWaiting, qint64(store->waiting()));
        if (++tick == ticks / 2)
            rssMiddle = ProcStats::rssKb(getpid());
        if (tick >= ticks)
            sender.stop();
    });
    sender.start();
    // A real event loop, which waits between events (a test's wait sleeps instead).
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!sender.isActive() && arrived >= sentAt.size())
            loop.quit();
    });
    QTimer::singleShot(load.seconds * 1000 + 10000, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    if (arrived < sentAt.size())
        Out() << "(not every command arrived)\n";
    QTimer::singleShot(DeliveryTracker::CONFIRM_WAIT / 4, &loop, &QEventLoop::quit);
    loop.exec();
    const long rssAfter = ProcStats::rssKb(getpid());
    const SampleStats stats(latency);
    Out() << (history ? "history on:  " : "history off: ") << stats.count()
          << " commands, send -> terminal median " << Ms(stats.median()) << ", p99 "
          << Ms(stats.p99()) << ", max " << Ms(stats.percentile(100)) << "; RSS " << rssBefore
          << " -> " << rssMiddle << " -> " << rssAfter << " kB";
    if (store) {
        HistoryFilter all;
        all.limit = 1;
        HistoryFilter confirmed;
        confirmed.outcome = HistoryOutcome::CONFIRMED;
        confirmed.limit = 1000000;
        const SampleStats took(flushes);
        Out() << "; " << took.count() << " writes, median " << Ms(took.median()) << ", p99 "
              << Ms(took.p99()) << ", max " << Ms(took.percentile(100));
        Out() << "; rows waiting at most " << maxWaiting << ", at the end " << store->waiting()
              << ", confirmed rows " << store->commands(confirmed).size() << " of " << sent;
    }
    Out() << "\n";
    Out().flush();
    return true;
}

bool HistoryBench::window(int rows, const QString& directory)
{
    HistoryLocation where;
    where.path = directory + QStringLiteral("/million.sqlite");
    QFile::remove(where.path);
    QElapsedTimer fill;
    fill.start();
    {
        HistoryStore::Options options;
        options.days = 100000;
        HistoryStore store(where, options);
        if (!store.open())
            return false;
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(rows) * 1000;
        for (int i = 0; i < rows; ++i) {
            HistoryCommand c;
            c.sent = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 1000);
            c.settled = c.sent.addMSecs(30);
            c.origin = i % 3 ? QStringLiteral("窗口（op）") : QStringLiteral("MQTT quillon/s/set");
            c.terminal = QStringLiteral("10.0.0.%1").arg(1 + i % 30);
            c.address = c.terminal;
            c.unit = 1 + i % 8;
            c.unitName = QStringLiteral("报警器%1").arg(c.unit);
            c.mode = i % 6;
            c.outcome = i % 1000 == 0 ? HistoryOutcome::WRONG_ANSWER
                        : i % 97 == 0 ? HistoryOutcome::NO_ANSWER
                                      : HistoryOutcome::CONFIRMED;
            store.addCommand(c);
            if (store.waiting() >= 50000 && !store.flush())
                return false;
        }
        if (!store.flush())
            return false;
    }
    Out() << "filled in " << fill.elapsed() << " ms, file "
          << QFileInfo(where.path).size() / (1024 * 1024) << " MB\n";
    QElapsedTimer timer;
    timer.start();
    HistoryStore store(where);
    if (!store.open())
        return false;
    HistoryWindow window(store);
    window.show();
    window.search();
    QCoreApplication::processEvents();
    Out() << "open (store, window, first page of " << window.gridHistory()->rowCount()
          << "): " << timer.elapsed() << " ms\n";
    struct Step
    {
        const char* what;
        std::function<void()> set;
    };
    const Step steps[] = {
        {"outcome 应答错误 (1 in 1000)", [&] { window.combHistoryOutcome()->setCurrentIndex(3); }},
        {"terminal 10.0.0.7",
         [&] {
             window.combHistoryOutcome()->setCurrentIndex(0);
             window.txtHistoryTerminal()->setText(QStringLiteral("10.0.0.7"));
         }},
        {"terminal 10.0.0.7, unit 7, 无应答",
         [&] {
             window.combHistoryUnit()->setCurrentIndex(7);
             window.combHistoryOutcome()->setCurrentIndex(2);
         }},
        {"every filter off",
         [&] {
             window.txtHistoryTerminal()->clear();
             window.combHistoryUnit()->setCurrentIndex(0);
             window.combHistoryOutcome()->setCurrentIndex(0);
         }},
    };
    for (const Step& step : steps) {
        step.set();
        timer.restart();
        window.search();
        QCoreApplication::processEvents();
        Out() << "filter " << step.what << ": " << timer.elapsed() << " ms, "
              << window.gridHistory()->rowCount() << " rows shown\n";
    }
    timer.restart();
    for (int page = 0; page < 50; ++page)
        window.showOlder();
    Out() << "50 pages older, one by one: " << timer.elapsed() << " ms in all\n";
    timer.restart();
    QTemporaryFile csv;
    csv.open();
    window.combHistoryOutcome()->setCurrentIndex(2);
    window.exportCsv(csv.fileName());
    Out() << "export of the 无应答 rows: " << timer.elapsed() << " ms, "
          << QFileInfo(csv.fileName()).size() / 1024 << " kB\n";
    Out().flush();
    return true;
}
