#include "allbytesread.h"
#include "freeloopbackport.h"
#include "logcapture.h"
#include "nameframe.h"
#include "server/connectiontable.h"
#include "server/stormsummary.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

class tst_ConnectionTable : public QObject
{
    Q_OBJECT
private slots:
    void portFromText_data();
    void portFromText();
    void acceptedSocketProbesItsPeer();
    void lostPeerFreesItsSlotOnce_data();
    void lostPeerFreesItsSlotOnce();
    void floodIsReadInBoundedPieces();
    void unannouncedConnectionIsClosed_data();
    void unannouncedConnectionIsClosed();
    void reportsGoApartFromAnnouncements();
    void endedConnectionsAreNamed();
    void fullTableMakesRoomForANewcomer();
    void reconnectingStrangersKeepNoTerminalOut();
    void terminalIsNamedOnceAfterItsAnnouncement_data();
    void terminalIsNamedOnceAfterItsAnnouncement();
    void liveConnectionsNeverShareAName();
    void stormIsOneLineAndCalmReturns();
};

// The rows sit on both sides of the quint16 limit: 65535 passes and 65536 fails. A parser that cut
// the number to 16 bits would turn 65536 into 0 and be caught here.
void tst_ConnectionTable::portFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // -1: no port, the failure path
    QTest::newRow("default") << QStringLiteral("50000") << 50000;
    QTest::newRow("blanks around") << QStringLiteral("  8080 ") << 8080;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("highest") << QStringLiteral("65535") << 65535;
    // Zeros in front are padding and do not switch to octal: 00080 gives 80.
    QTest::newRow("leading zeros") << QStringLiteral("00080") << 80;
    QTest::newRow("above range") << QStringLiteral("70000") << -1;
    QTest::newRow("just above range") << QStringLiteral("65536") << -1;
    QTest::newRow("letters") << QStringLiteral("abc") << -1;
    QTest::newRow("number then letters") << QStringLiteral("500ab") << -1;
    QTest::newRow("negative") << QStringLiteral("-1") << -1;
    QTest::newRow("fraction") << QStringLiteral("500.5") << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("blanks only") << QStringLiteral("   ") << -1;
    // Twenty digits overflow 64 bits as well, so a range check on an already converted number
    // would not be enough.
    QTest::newRow("huge") << QStringLiteral("99999999999999999999") << -1;
}

void tst_ConnectionTable::portFromText()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<quint16> result = ConnectionTable::PortFromText(text);
    if (port < 0) {
        QVERIFY(!result.has_value());
    } else {
        QVERIFY(result.has_value());
        // QCOMPARE wants both sides of one type, hence the cast from quint16.
        QCOMPARE(int(*result), port);
    }
}

namespace {
quint16 FreePort()
{
    return FreeLoopbackPort();
}

// A table with its slot sockets made and a spy on the terminals it accepts.
struct ListeningTable
{
    ListeningTable() { table.createSlotSockets(); }
    // Listens on a free loopback port.
    bool listen() { return accepted.isValid() && table.listen(FreePort()); }
    // Connects client; true once the table has accepted count terminals.
    bool accept(QTcpSocket& client, int count = 1)
    {
        client.connectToHost(QHostAddress::LocalHost, table.listeningPort());
        return QTest::qWaitFor([&] { return accepted.count() == count; });
    }

    // Must stay above the spy, which takes its address. Members are destroyed in reverse order, so
    // the spy goes before the table it watches.
    ConnectionTable table;
    QSignalSpy accepted{&table, &ConnectionTable::slotAccepted};
};

// Milliseconds the loop runs for an event that must not come where nothing later can show it
// would have: the last events of a closed socket, or of a table closed by the program.
constexpr int NOTHING_LATER_WAIT = 100;

// Writes bytes to the table's slot and returns once the slot has read them: the next write is an
// arrival of its own.
bool WriteAlone(QTcpSocket& client, const QByteArray& bytes, const ConnectionTable& table, int slot)
{
    client.write(bytes);
    return client.waitForBytesWritten(5000) &&
           QTest::qWaitFor([&] { return AllBytesRead(*table.Winsock_Svr(slot)); });
}

// Strangers come from an address of loopback's own, apart from the terminals'.
const QHostAddress STRANGERS_ADDRESS(QStringLiteral("127.0.0.2"));

int TcpOption(QTcpSocket* socket, int option)
{
    int value = -1;
    socklen_t size = sizeof value;
    ::getsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, option, &value, &size);
    return value;
}
} // namespace

void tst_ConnectionTable::acceptedSocketProbesItsPeer()
{
    ListeningTable t;
    ConnectionTable& table = t.table;
    QVERIFY(t.listen());
    QSignalSpy& accepted = t.accepted;
    QVERIFY(accepted.isValid());
    QTcpSocket client;
    QVERIFY(t.accept(client));
    QTcpSocket* slot = table.Winsock_Svr(1);
    QCOMPARE(slot->state(), QAbstractSocket::ConnectedState);
    // A terminal that lost power must free its slot without any traffic from it.
    QCOMPARE(slot->socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);
    QCOMPARE(TcpOption(slot, TCP_KEEPIDLE), 10);
    QCOMPARE(TcpOption(slot, TCP_KEEPINTVL), 5);
    QCOMPARE(TcpOption(slot, TCP_KEEPCNT), 3);
    QCOMPARE(TcpOption(slot, TCP_NODELAY), 1);
}

// A close reaches the slot as the end of the stream, a reset as a socket error. Both rows must end
// in the same single slotFreed and the same log line.
void tst_ConnectionTable::lostPeerFreesItsSlotOnce_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("peer closes") << false;
    QTest::newRow("peer resets") << true;
}

void tst_ConnectionTable::lostPeerFreesItsSlotOnce()
{
    QFETCH(bool, reset);
    ListeningTable t;
    ConnectionTable& table = t.table;
    QVERIFY(t.listen());
    QSignalSpy& accepted = t.accepted;
    QSignalSpy freed(&table, &ConnectionTable::slotFreed);
    QSignalSpy lines(&table, &ConnectionTable::logLine);
    QVERIFY(accepted.isValid() && freed.isValid() && lines.isValid());

    auto client = std::make_unique<QTcpSocket>();
    QVERIFY(t.accept(*client));
    QTRY_COMPARE(client->state(), QAbstractSocket::ConnectedState);
    lines.clear();
    if (reset) {
        // Linger 0: the close sends RST, which the slot sees as an error.
        const linger hard{1, 0};
        ::setsockopt(int(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    client->abort();

    QTRY_COMPARE(freed.count(), 1);
    QCOMPARE(freed.at(0).at(0).toInt(), 1);
    QCOMPARE(table.Winsock_Svr(1)->state(), QAbstractSocket::UnconnectedState);
    // Qt follows the error with a close; neither may free the slot a second time.
    QTest::qWait(NOTHING_LATER_WAIT);
    QCOMPARE(freed.count(), 1);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("◆终端设备[127.0.0.1]成功关闭。"));
}

// Sends 4 MiB in one go and samples the slot from a timer while it is read. The samples must show
// small pieces, a bounded backlog, and turns of the event loop that came while bytes were still
// left.
void tst_ConnectionTable::floodIsReadInBoundedPieces()
{
    ListeningTable t;
    ConnectionTable& table = t.table;
    QVERIFY(t.listen());
    QSignalSpy& accepted = t.accepted;
    QVERIFY(accepted.isValid());
    QTcpSocket client;
    QVERIFY(t.accept(client));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    QTcpSocket* slot = table.Winsock_Svr(1);

    // Other events keep their turns while the flood is read: a zero timer looks at the slot.
    qsizetype longestText = 0;
    qint64 mostUnread = 0;
    int turnsWithBytesLeft = 0;
    QTimer watcher;
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, this, [&] {
        longestText = qMax(longestText, table.Rcv_Str(1).size());
        mostUnread = qMax(mostUnread, slot->bytesAvailable());
        // The comparison adds 0 or 1, so this counts the timer turns that found bytes still
        // waiting.
        turnsWithBytesLeft += slot->bytesAvailable() > 0;
    });
    // A loop of its own, as the program's: QTest's waits sleep between their turns.
    QEventLoop loop;
    // Slots run in the order they were connected, so the sampling above also sees the state that
    // ends the loop. The 5555 check keeps the loop from ending while both counts are 0 but none of
    // the flood has been read.
    connect(&watcher, &QTimer::timeout, &loop, [&] {
        if (client.bytesToWrite() == 0 && slot->bytesAvailable() == 0 &&
            table.Rcv_Str(1).endsWith(QStringLiteral("5555")))
            loop.quit();
    });
    // A limit of 60 s, so a stalled flood ends in the checks below and not in a hang.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    watcher.start();
    QSignalSpy announced(&table, &ConnectionTable::alarmCountAnnounced);
    QVERIFY(announced.isValid());
    constexpr qint64 FLOOD_BYTES = 4 * 1024 * 1024;
    // The announcement comes first, so the connection has earned its slot before the flood starts.
    // The 55 bytes never form a frame start, so the framer has to drop all 4 × 1024 × 1024 =
    // 4194304 of them.
    client.write(QByteArray::fromHex("FA010103") + QByteArray(FLOOD_BYTES, '\x55'));
    loop.exec();
    watcher.stop();
    QCOMPARE(client.bytesToWrite(), qint64(0));
    QCOMPARE(slot->bytesAvailable(), qint64(0));

    // The text has two hex characters for each byte, so a piece of READ_CHUNK_BYTES bytes is twice
    // that long.
    QVERIFY2(longestText <= 2 * LinkFrame::READ_CHUNK_BYTES,
             qPrintable(QString::number(longestText)));
    // A handler that read on until the socket was empty would leave nothing for the timer to see,
    // and this count would stay 0.
    QVERIFY(turnsWithBytesLeft > 0);
    // With a bounded buffer on the slot, the rest of the flood stays in the kernel and TCP's flow
    // control holds the sender back.
    QVERIFY2(mostUnread <= LinkFrame::READ_BUFFER_BYTES, qPrintable(QString::number(mostUnread)));
    QCOMPARE(slot->state(), QAbstractSocket::ConnectedState);
    // The framing is intact behind the flood.
    client.write(QByteArray::fromHex("FA010105"));
    // The spy was made before the flood, so the announcement at its head is the first and this one
    // the second.
    QTRY_COMPARE(announced.count(), 2);
    QCOMPARE(announced.at(1).at(1).toString(), QStringLiteral("5"));
}

void tst_ConnectionTable::unannouncedConnectionIsClosed_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // each read before the next is sent
    QTest::addColumn<bool>("kept");
    const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
    QTest::newRow("silent") << QList<QByteArray>{} << false;
    QTest::newRow("garbage only") << QList<QByteArray>{hex("00112233"), hex("FA0102")} << false;
    QTest::newRow("start of an announcement only") << QList<QByteArray>{hex("FA0101")} << false;
    QTest::newRow("announcement") << QList<QByteArray>{hex("FA010103")} << true;
    QTest::newRow("announcement of 0") << QList<QByteArray>{hex("FA010100")} << true;
    QTest::newRow("announcement cut") << QList<QByteArray>{hex("FA01"), hex("0102")} << true;
    QTest::newRow("report only") << QList<QByteArray>{hex("FA01030200")} << false;
}

void tst_ConnectionTable::unannouncedConnectionIsClosed()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, kept);
    constexpr int TIMEOUT_MS = 400;
    ListeningTable t;
    ConnectionTable& table = t.table;
    table.setAnnounceTimeout(TIMEOUT_MS);
    QVERIFY(t.listen());
    QSignalSpy& accepted = t.accepted;
    QSignalSpy freed(&table, &ConnectionTable::slotFreed);
    QSignalSpy lines(&table, &ConnectionTable::logLine);
    QVERIFY(accepted.isValid() && freed.isValid() && lines.isValid());
    QTcpSocket client;
    QSignalSpy closed(&client, &QTcpSocket::disconnected);
    QVERIFY(closed.isValid());
    QVERIFY(t.accept(client));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    for (const QByteArray& piece : std::as_const(pieces))
        QVERIFY(WriteAlone(client, piece, table, 1));

    if (kept) {
        // A silent connection made after it is closed at its own deadline, later than this
        // one's: by then this one would have been closed too.
        QTcpSocket later;
        QVERIFY(t.accept(later, 2));
        QTRY_COMPARE_WITH_TIMEOUT(freed.count(), 1, 20 * TIMEOUT_MS);
        QCOMPARE(freed.at(0).at(0).toInt(), 2);
        QCOMPARE(closed.count(), 0);
        QVERIFY(table.connectionId(1) != 0);
        return;
    }
    QTRY_COMPARE(freed.count(), 1);
    QCOMPARE(freed.at(0).at(0).toInt(), 1);
    QCOMPARE(lines.last().at(0).toString(), QStringLiteral("◆终端设备[127.0.0.1]成功关闭。"));
    QCOMPARE(table.connectionId(1), quint64(0));
    QTRY_COMPARE(closed.count(), 1);
    // The slot is free for the next terminal.
    QTcpSocket next;
    QVERIFY(t.accept(next, 2));
    QCOMPARE(accepted.at(1).at(0).toInt(), 1);
}

void tst_ConnectionTable::reportsGoApartFromAnnouncements()
{
    ListeningTable t;
    ConnectionTable& table = t.table;
    QVERIFY(t.listen());
    QSignalSpy& accepted = t.accepted;
    QSignalSpy announced(&table, &ConnectionTable::alarmCountAnnounced);
    QSignalSpy reports(&table, &ConnectionTable::deliveryFrameReceived);
    QSignalSpy lines(&table, &ConnectionTable::logLine);
    QVERIFY(accepted.isValid() && announced.isValid() && reports.isValid() && lines.isValid());
    QTcpSocket client;
    QVERIFY(t.accept(client));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    lines.clear();

    client.write(QByteArray::fromHex("FA010302"));
    // Waits until the first four bytes have been read as a piece of their own. If the rest were
    // sent at once, TCP could join the two writes and the cut inside the frame would go untested.
    QTRY_COMPARE(table.Rcv_Str(1), QStringLiteral("FA010302"));
    // The leading 01 completes the report FA 01 03 02 01. After it come an announcement of 3 and a
    // whole report FA 01 03 03 00. A framer that started afresh with each read would lose the
    // first report.
    client.write(QByteArray::fromHex("01FA010103FA01030300"));
    QTRY_COMPARE(reports.count(), 2);
    // The received text is the piece as it was read, starting in the middle of a frame; it is not
    // split into frames.
    QCOMPARE(table.Rcv_Str(1), QStringLiteral("01FA010103FA01030300"));
    // Reports name the connection that sent them, and are neither counts nor pane lines.
    const quint64 connection = table.connectionId(1);
    QCOMPARE(reports.at(0).at(0).toInt(), 1);
    QCOMPARE(reports.at(0).at(1).toULongLong(), connection);
    QCOMPARE(reports.at(0).at(2).toByteArray(), QByteArray::fromHex("FA01030201"));
    QCOMPARE(reports.at(1).at(2).toByteArray(), QByteArray::fromHex("FA01030300"));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(1).toString(), QStringLiteral("3"));
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("→收到【FA010103】报警器个数信息"));
    QCOMPARE(table.remoteAddress(1), QStringLiteral("127.0.0.1"));
    // The client's local port is the remote port the table sees, which ties a slot to a particular
    // client.
    QCOMPARE(table.remotePort(1), client.localPort());
}

void tst_ConnectionTable::endedConnectionsAreNamed()
{
    ListeningTable t;
    ConnectionTable& table = t.table;
    QVERIFY(t.listen());
    QSignalSpy& accepted = t.accepted;
    QSignalSpy ended(&table, &ConnectionTable::connectionEnded);
    QVERIFY(accepted.isValid() && ended.isValid());
    QTcpSocket first;
    QVERIFY(t.accept(first));
    QTcpSocket second;
    QVERIFY(t.accept(second, 2));
    const quint64 firstConnection = table.connectionId(1);
    const quint64 secondConnection = table.connectionId(2);

    first.disconnectFromHost();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toInt(), 1);
    QCOMPARE(ended.at(0).at(1).toULongLong(), firstConnection);
    // The program's own close names the rest, once each.
    table.closeAll();
    QCOMPARE(ended.count(), 2);
    QCOMPARE(ended.at(1).at(0).toInt(), 2);
    QCOMPARE(ended.at(1).at(1).toULongLong(), secondConnection);
    table.closeAll();
    QTest::qWait(NOTHING_LATER_WAIT);
    QCOMPARE(ended.count(), 2);
}

void tst_ConnectionTable::fullTableMakesRoomForANewcomer()
{
    constexpr int DEADLINE_MS = 60000;     // longer than any wait below
    constexpr int PENDING_HOLD_WAIT = 300; // milliseconds a newcomer must stay outside
    ListeningTable t;
    ConnectionTable& table = t.table;
    table.setStormTimes(DEADLINE_MS, ConnectionTable::STORM_QUIET_MS, StormSummary::WINDOW_MS);
    QVERIFY(t.listen());
    QSignalSpy& accepted = t.accepted;
    QSignalSpy announced(&table, &ConnectionTable::alarmCountAnnounced);
    QSignalSpy trusted(&table, &ConnectionTable::slotTrusted);
    QVERIFY(accepted.isValid() && announced.isValid() && trusted.isValid());
    const auto connectOne = [&table] {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, table.listeningPort());
        return client;
    };
    // Ten terminals, each with its row at once; those in slots 2 and 5 never announce.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int k = 1; k <= ConnectionTable::Svr_Num; ++k) {
        clients.push_back(connectOne());
        QTRY_COMPARE(accepted.count(), k);
        if (k != 2 && k != 5)
            clients.back()->write(QByteArray::fromHex("FA010101"));
    }
    QTRY_COMPARE(announced.count(), ConnectionTable::Svr_Num - 2);
    QCOMPARE(trusted.count(), ConnectionTable::Svr_Num - 2);
    const quint64 silentFive = table.connectionId(5);

    // A newcomer waits outside the slots, without a row, until it announces; then it takes the
    // slot of the oldest silent one, and the row shows when it came.
    auto eleventh = connectOne();
    QTRY_COMPARE(table.pendingCount(), 1);
    // It waits on its own deadline, a minute away: no event comes before it that could show the
    // newcomer was let in early, so the loop runs a while.
    QTest::qWait(PENDING_HOLD_WAIT);
    QCOMPARE(accepted.count(), ConnectionTable::Svr_Num);
    QCOMPARE(eleventh->state(), QAbstractSocket::ConnectedState);
    eleventh->write(QByteArray::fromHex("FA010103"));
    QTRY_COMPARE(accepted.count(), ConnectionTable::Svr_Num + 1);
    QCOMPARE(accepted.last().at(0).toInt(), 2);
    QTRY_COMPARE(clients[1]->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(table.connectionId(5), silentFive);
    QTRY_COMPARE(announced.count(), ConnectionTable::Svr_Num - 1);
    QCOMPARE(announced.last().at(0).toInt(), 2);
    QCOMPARE(announced.last().at(1).toString(), QStringLiteral("3"));
    QCOMPARE(table.pendingCount(), 0);

    // One that announces the moment it is up takes the other silent one's slot.
    auto twelfth = connectOne();
    QVERIFY(twelfth->waitForConnected(5000));
    twelfth->write(QByteArray::fromHex("FA010102"));
    QTRY_COMPARE(accepted.count(), ConnectionTable::Svr_Num + 2);
    QCOMPARE(accepted.last().at(0).toInt(), 5);
    QTRY_COMPARE(clients[4]->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(announced.count(), ConnectionTable::Svr_Num);

    // Every slot announced: a newcomer is closed at once, long before its deadline, so that it
    // retries; it gets no row, and every terminal stays.
    for (int k = 0; k < 3; ++k) {
        auto refused = connectOne();
        QTRY_COMPARE(refused->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(table.pendingCount(), 0);
    }
    QCOMPARE(accepted.count(), ConnectionTable::Svr_Num + 2);
    for (int i = 1; i <= ConnectionTable::Svr_Num; ++i)
        QVERIFY(table.connectionId(i) != 0);
}

void tst_ConnectionTable::reconnectingStrangersKeepNoTerminalOut()
{
    // Silent clients that reconnect the moment they are closed, from an address of their own,
    // and terminals that announce 1 s after their connection is up and reconnect 2 s after a
    // close, as the real one does.
    constexpr int STRANGERS = 40; // fewer than the listen backlog: no SYN is dropped
    constexpr int TERMINALS = 3;
    constexpr int ANNOUNCE_AFTER = 1000;        // milliseconds
    constexpr int RECONNECT_AFTER = 2000;       // milliseconds
    constexpr int GET_IN_LIMIT = 15000;         // milliseconds from a terminal's start
    constexpr int CHURN_BEFORE_TERMINALS = 500; // milliseconds
    // Milliseconds the terminals must keep their slots while the strangers go on: the churn has
    // no last event to wait for.
    constexpr int KEPT_UNDER_CHURN = 2500;
    ConnectionTable table;
    table.createSlotSockets();
    QVERIFY(table.listen(0));
    const quint16 port = table.listeningPort();
    int accepts = 0;
    connect(&table, &ConnectionTable::slotAccepted, this, [&accepts] { ++accepts; });

    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int k = 0; k < STRANGERS; ++k) {
        strangers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* s = strangers.back().get();
        const auto reconnect = [s, port] {
            s->bind(STRANGERS_ADDRESS);
            s->connectToHost(QHostAddress::LocalHost, port);
        };
        connect(s, &QTcpSocket::disconnected, this,
                [s, reconnect] { QTimer::singleShot(0, s, reconnect); });
        reconnect();
    }
    QTRY_COMPARE(accepts, ConnectionTable::Svr_Num);
    // The strangers' churn is under way before the terminals start.
    QTest::qWait(CHURN_BEFORE_TERMINALS);

    struct Terminal
    {
        QTimer announce; // before the socket: the socket's close at its end stops the timer
        QTcpSocket socket;
        qint64 announcedAt = -1;
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (int k = 0; k < TERMINALS; ++k) {
        terminals.push_back(std::make_unique<Terminal>());
        Terminal* t = terminals.back().get();
        t->announce.setSingleShot(true);
        t->announce.setInterval(ANNOUNCE_AFTER);
        connect(&t->socket, &QTcpSocket::connected, &t->announce, qOverload<>(&QTimer::start));
        connect(&t->announce, &QTimer::timeout, this, [t] {
            if (t->socket.state() == QAbstractSocket::ConnectedState)
                t->socket.write(QByteArray::fromHex("FA010101"));
        });
        connect(&t->socket, &QTcpSocket::disconnected, this, [t, port] {
            t->announce.stop();
            QTimer::singleShot(RECONNECT_AFTER, &t->socket, [t, port] {
                t->socket.connectToHost(QHostAddress::LocalHost, port);
            });
        });
        t->socket.connectToHost(QHostAddress::LocalHost, port);
    }
    connect(&table, &ConnectionTable::alarmCountAnnounced, this, [&](int slot) {
        for (const auto& t : terminals)
            if (t->announcedAt < 0 && t->socket.localPort() == table.remotePort(slot))
                t->announcedAt = clock.elapsed();
    });
    const bool allIn = QTest::qWaitFor(
        [&] {
            return std::all_of(terminals.cbegin(), terminals.cend(),
                               [](const auto& t) { return t->announcedAt >= 0; });
        },
        GET_IN_LIMIT + 5000);
    QStringList times;
    for (const auto& t : terminals)
        times << QString::number(t->announcedAt);
    qInfo("terminals in after %s ms; %d connections accepted", qPrintable(times.join(u' ')),
          accepts);
    QVERIFY2(allIn, "a terminal never got in while the strangers reconnected");
    for (const auto& t : terminals)
        QVERIFY2(t->announcedAt <= GET_IN_LIMIT, qPrintable(times.join(u' ')));
    // Every terminal that got in keeps its slot.
    QTest::qWait(KEPT_UNDER_CHURN);
    for (const auto& t : terminals)
        QCOMPARE(t->socket.state(), QAbstractSocket::ConnectedState);
    for (const auto& s : strangers)
        disconnect(s.get(), nullptr, this, nullptr);
    table.closeAll();
}

void tst_ConnectionTable::stormIsOneLineAndCalmReturns()
{
    constexpr int DEADLINE_MS = 400;
    constexpr int QUIET_MS = 1500;
    constexpr int WINDOW_MS = 2000;
    constexpr int SILENT = 80; // beyond the ten slots and the pending bound of one address
    ListeningTable t;
    ConnectionTable& table = t.table;
    table.setStormTimes(DEADLINE_MS, QUIET_MS, WINDOW_MS);
    QVERIFY(t.listen());
    LogCapture log("quillon.server.link");
    QSignalSpy summaries(&table.stormSummary(), &StormSummary::summarised);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> toldAt;
    connect(&table.stormSummary(), &StormSummary::summarised, this,
            [&] { toldAt << clock.elapsed(); });
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    for (int k = 0; k < SILENT; ++k) {
        strangers.push_back(std::make_unique<QTcpSocket>());
        strangers.back()->bind(STRANGERS_ADDRESS);
        strangers.back()->connectToHost(QHostAddress::LocalHost, table.listeningPort());
    }
    // Ten got their rows before anything went wrong; the rest waited, without rows, and were
    // closed: the oldest for newer ones of their address, the others at the deadline.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(strangers.cbegin() + ConnectionTable::Svr_Num, strangers.cend(),
                    [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }),
        10000);
    QCOMPARE(t.accepted.count(), ConnectionTable::Svr_Num);
    // The lines count every stranger that was dropped, once told.
    const auto counted = [&summaries] {
        int strangers = 0;
        for (const QList<QVariant>& told : std::as_const(summaries))
            strangers += told.at(0).toString().section(QLatin1Char(' '), 0, 0).toInt();
        return strangers;
    };
    QTRY_COMPARE_WITH_TIMEOUT(counted(), SILENT - ConnectionTable::Svr_Num, 10 * WINDOW_MS);
    QVERIFY(summaries.count() >= 1);
    for (qsizetype i = 1; i < toldAt.size(); ++i)
        QVERIFY(toldAt.at(i) - toldAt.at(i - 1) >= WINDOW_MS - 50);
    // They name where the strangers came from and why.
    for (const QList<QVariant>& told : std::as_const(summaries)) {
        const QString line = told.at(0).toString();
        QVERIFY2(line.contains(QStringLiteral("from 127.0.0.2 (")), qPrintable(line));
    }
    const QString all = log.at(QtWarningMsg).join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("gave way to a newer connection from its address")),
             qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("not verified or announced within 400 ms")),
             qPrintable(all));
    // No line per stranger in the lasting log: the rows' own lines and the summaries only.
    QVERIFY2(log.at(QtInfoMsg).size() <= 2 * ConnectionTable::Svr_Num,
             qPrintable(log.at(QtInfoMsg).join(QLatin1Char('\n'))));

    // Once the storm has been quiet a while, a newcomer has its row at once again.
    table.closeAll();
    QVERIFY(table.listen(0));
    QTRY_VERIFY_WITH_TIMEOUT(table.isCalm(), 10 * QUIET_MS);
    QTcpSocket terminal;
    QVERIFY(t.accept(terminal, ConnectionTable::Svr_Num + 1));
    QCOMPARE(table.pendingCount(), 0);
}

namespace {
constexpr int NAMES_WAIT =
    1500; // milliseconds: the table's wait for a names frame, ample on a busy machine

QByteArray NamesFrame(const QString& terminal, int unit = 0, const QString& place = QString())
{
    NameFrame::Names names;
    names.terminal = terminal;
    if (unit > 0)
        names.units[size_t(unit - 1)] = place;
    return NameFrame::Make(names);
}
} // namespace

void tst_ConnectionTable::terminalIsNamedOnceAfterItsAnnouncement_data()
{
    // What the terminal sends, in writes of their own: "A" the announcement FA 01 01 03, "N" a
    // names frame, "wait" past the table's wait for the names.
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("unit2");
    const QByteArray announce = QByteArray::fromHex("FA010103");
    const QByteArray wait("wait");
    const QByteArray names =
        NamesFrame(QStringLiteral("一号厅"), 2, QStringLiteral("B栋3楼东楼梯"));
    QTest::newRow("names after the announcement")
        << QList<QByteArray>{announce, names} << QStringLiteral("一号厅") << true
        << QStringLiteral("B栋3楼东楼梯");
    QTest::newRow("names in the announcement's arrival")
        << QList<QByteArray>{announce + names} << QStringLiteral("一号厅") << true
        << QStringLiteral("B栋3楼东楼梯");
    QTest::newRow("an older terminal: its address")
        << QList<QByteArray>{announce, wait} << QStringLiteral("127.0.0.1") << false << QString();
    QTest::newRow("names too late: its address")
        << QList<QByteArray>{announce, wait, names} << QStringLiteral("127.0.0.1") << false
        << QString();
    QTest::newRow("names before the announcement are no names")
        << QList<QByteArray>{names, announce, wait} << QStringLiteral("127.0.0.1") << false
        << QString();
    QTest::newRow("names frame of broken UTF-8 ignored")
        << QList<QByteArray>{announce, QByteArray::fromHex("FA0106000BE4B8000000000000000000"),
                             wait}
        << QStringLiteral("127.0.0.1") << false << QString();
    QTest::newRow("unit names without a terminal name")
        << QList<QByteArray>{announce, NamesFrame(QString(), 2, QStringLiteral("东门"))}
        << QStringLiteral("127.0.0.1") << false << QStringLiteral("东门");
    // The first names frame settles it: a second one changes nothing.
    QTest::newRow("second names frame ignored")
        << QList<QByteArray>{announce, names, NamesFrame(QStringLiteral("二号厅"))}
        << QStringLiteral("一号厅") << true << QStringLiteral("B栋3楼东楼梯");
}

void tst_ConnectionTable::terminalIsNamedOnceAfterItsAnnouncement()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QString, name);
    QFETCH(bool, named);
    QFETCH(QString, unit2);
    ListeningTable t;
    ConnectionTable& table = t.table;
    table.setNamesWait(NAMES_WAIT);
    QSignalSpy identified(&table, &ConnectionTable::terminalIdentified);
    QVERIFY(t.listen() && identified.isValid());
    QTcpSocket client;
    QVERIFY(t.accept(client));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    for (const QByteArray& bytes : std::as_const(writes)) {
        if (bytes == "wait") {
            QTRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, 4 * NAMES_WAIT);
            continue;
        }
        QVERIFY(WriteAlone(client, bytes, table, 1));
    }
    QTRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, 4 * NAMES_WAIT);
    QCOMPARE(identified.at(0).at(0).toInt(), 1);
    QCOMPARE(identified.at(0).at(1).toULongLong(), table.connectionId(1));
    QVERIFY(table.isIdentified(1));
    QCOMPARE(table.terminalName(1), name);
    QCOMPARE(table.isNamed(1), named);
    QCOMPARE(table.unitName(1, 2), unit2);
    QCOMPARE(table.unitName(1, 1), QString());
    // Settled once per connection: a connection announced after it settles by its own wait,
    // which ends after this one's.
    QTcpSocket later;
    QVERIFY(t.accept(later, 2));
    QVERIFY(WriteAlone(later, QByteArray::fromHex("FA010101"), table, 2));
    QTRY_COMPARE_WITH_TIMEOUT(identified.count(), 2, 4 * NAMES_WAIT);
    QCOMPARE(identified.at(1).at(0).toInt(), 2);
    QCOMPARE(table.terminalName(1), name);
    // The name stays readable after the terminal has gone, as its address does.
    client.disconnectFromHost();
    QTRY_COMPARE(table.connectionId(1), quint64(0));
    QVERIFY(!table.isIdentified(1));
    QCOMPARE(table.terminalName(1), name);
}

void tst_ConnectionTable::liveConnectionsNeverShareAName()
{
    ListeningTable t;
    ConnectionTable& table = t.table;
    table.setNamesWait(NAMES_WAIT);
    QSignalSpy identified(&table, &ConnectionTable::terminalIdentified);
    QSignalSpy lines(&table, &ConnectionTable::logLine);
    QVERIFY(t.listen() && identified.isValid() && lines.isValid());
    const QByteArray announce = QByteArray::fromHex("FA010101");
    // Three claim one name, two send none from one address.
    std::array<QTcpSocket, 5> clients;
    const QStringList sent{QStringLiteral("一号厅"), QStringLiteral("一号厅"),
                           QStringLiteral("一号厅"), QString(), QString()};
    for (int k = 0; k < 5; ++k) {
        QVERIFY(t.accept(clients[size_t(k)], k + 1));
        QTRY_COMPARE(clients[size_t(k)].state(), QAbstractSocket::ConnectedState);
        QVERIFY(WriteAlone(clients[size_t(k)], announce, table, k + 1));
        if (!sent[k].isEmpty())
            clients[size_t(k)].write(NamesFrame(sent[k]));
        QTRY_COMPARE_WITH_TIMEOUT(identified.count(), k + 1, 4 * NAMES_WAIT);
    }
    QCOMPARE(table.terminalName(1), QStringLiteral("一号厅"));
    QCOMPARE(table.terminalName(2), QStringLiteral("一号厅~2"));
    QCOMPARE(table.terminalName(3), QStringLiteral("一号厅~3"));
    QCOMPARE(table.terminalName(4), QStringLiteral("127.0.0.1"));
    QCOMPARE(table.terminalName(5), QStringLiteral("127.0.0.1_5"));
    QVERIFY(lines.count() >= 2);
    const QStringList taken{QStringLiteral("◆终端名称【一号厅】已被占用，本联接称为【一号厅~2】"),
                            QStringLiteral("◆终端名称【一号厅】已被占用，本联接称为【一号厅~3】")};
    QStringList said;
    for (const QList<QVariant>& line : std::as_const(lines))
        if (line.at(0).toString().startsWith(QStringLiteral("◆终端名称")))
            said << line.at(0).toString();
    QCOMPARE(said, taken);

    // The first goes: the name is free for whoever claims it next, and the others keep theirs.
    clients[0].disconnectFromHost();
    QTRY_COMPARE(table.connectionId(1), quint64(0));
    QTcpSocket again;
    QVERIFY(t.accept(again, 6));
    QTRY_COMPARE(again.state(), QAbstractSocket::ConnectedState);
    QVERIFY(WriteAlone(again, announce, table, 1));
    again.write(NamesFrame(QStringLiteral("一号厅")));
    QTRY_COMPARE_WITH_TIMEOUT(identified.count(), 6, 4 * NAMES_WAIT);
    QCOMPARE(table.terminalName(1), QStringLiteral("一号厅"));
    QCOMPARE(table.terminalName(2), QStringLiteral("一号厅~2"));
}

// Gives the tests an application object without a GUI, enough for sockets and timers. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ConnectionTable)
#include "tst_connectiontable.moc"
