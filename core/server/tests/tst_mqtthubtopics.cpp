#include "deliveryreport.h"
#include "fakebrokerclient.h"
#include "fakeprocessexit.h"
#include "healthreport.h"
#include "linkprotocol.h"
#include "nameframe.h"
#include "program.h"
#include "scriptedmessageboxes.h"
#include "server/hubid.h"
#include "server/hubpayload.h"
#include "server/mqtthub.h"
#include "server/serverengine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <map>
#include <memory>

namespace {
const QString PREFIX = QStringLiteral("quillon/test");
const QString SITE = QStringLiteral("test");
const QString DISCOVERY = QStringLiteral("homeassistant");
const QString CLIENT_ID = QStringLiteral("quillon_server-test-pc1-1");
// The stand-ins send their names with the announcement, in one piece: an older terminal's,
// which sends none, is settled by its address on the next turn of the event loop.
constexpr int NAMES_WAIT = 0; // milliseconds

QJsonObject Json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

bool IsTimestamp(const QJsonValue& value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).isValid();
}

// A topic of the table with the terminals' names in place of %1 and %2.
QString Filled(QString topic, const QString& first, const QString& second = {})
{
    return topic.replace(QStringLiteral("%1"), first).replace(QStringLiteral("%2"), second);
}

// The twelve bytes of command button 0 to 5 to unit.
QByteArray CommandBytes(int unit, int button)
{
    return QByteArray::fromHex(Make_Command_Str(QString::number(unit), button).toLatin1());
}

// A terminal stand-in on loopback: what it announced and what reached it.
struct Terminal
{
    std::unique_ptr<QTcpSocket> socket;
    int slot = 0;
    QByteArray arrived;

    // Waits until exactly these bytes have come, in order; false when others came.
    bool receives(const QByteArray& expected)
    {
        const bool came = QTest::qWaitFor([&] {
            arrived += socket->readAll();
            return arrived.size() >= expected.size();
        });
        const bool same = came && arrived == expected;
        arrived.clear();
        return same;
    }
    void write(const QByteArray& bytes) { socket->write(bytes); }
};

// An engine listening on loopback, with its hub on a fake broker whose session is up.
struct Site
{
    ScriptedMessageBoxes boxes;
    FakeProcessExit exit;
    ServerEngine engine;
    QStringList lines; // the log pane's
    FakeBrokerClient* broker = nullptr;
    std::unique_ptr<MqttHub> hub;

    // hold: the broker's acknowledgements wait for broker->acknowledge().
    bool start(const QString& site = SITE, bool hold = false)
    {
        QObject::connect(&engine, &ServerEngine::logLine, &engine,
                         [this](const QString& line) { lines << line; });
        engine.formLoad(false);
        engine.connections().setNamesWait(NAMES_WAIT);
        engine.setPortText(QStringLiteral("0"));
        engine.Cmd_NIC_Listen_Click(QStringLiteral("127.0.0.1"));
        if (!engine.connections().isListening())
            return false;
        auto client = std::make_unique<FakeBrokerClient>();
        broker = client.get();
        hub = std::make_unique<MqttHub>(
            engine, std::move(client), MqttHub::Options{PREFIX, site, DISCOVERY, 10000, CLIENT_ID});
        hub->start();
        broker->holdAcknowledgements(hold);
        broker->connectSession();
        return broker->started() && broker->subscriptions().size() == 7;
    }

    // A terminal accepted into a slot that announced count units (0 to 8), and sent names when
    // a name is given, once its name is settled; its slot is 0 when it did not get there.
    Terminal terminal(int count, const QString& name = QString(),
                      const std::array<QString, ALARM_UNIT_COUNT>& places = {})
    {
        Terminal t;
        t.socket = std::make_unique<QTcpSocket>();
        ConnectionTable& table = engine.connections();
        const auto slotsBefore = [&] {
            QList<quint64> ids;
            for (int slot = 1; slot <= ConnectionTable::Svr_Num; ++slot)
                ids << table.connectionId(slot);
            return ids;
        }();
        t.socket->connectToHost(QHostAddress::LocalHost, table.listeningPort());
        const bool accepted = QTest::qWaitFor([&] {
            for (int slot = 1; slot <= ConnectionTable::Svr_Num; ++slot)
                if (table.connectionId(slot) != 0 &&
                    table.connectionId(slot) != slotsBefore[slot - 1])
                    t.slot = slot;
            return t.slot != 0 && t.socket->state() == QAbstractSocket::ConnectedState;
        });
        if (!accepted)
            return Terminal{};
        const QByteArray announcement = QByteArray::fromHex("FA01010" + QByteArray::number(count));
        t.write(name.isEmpty() ? announcement : announcement + NameFrame::Make({name, places}));
        if (!QTest::qWaitFor(
                [&] { return table.Rcv_Str(t.slot).startsWith(QStringLiteral("FA0101")); }))
            t.slot = 0;
        if (t.slot != 0 && !QTest::qWaitFor([&] { return table.isIdentified(t.slot); }))
            t.slot = 0;
        return t;
    }

    QString terminalTopic(int slot) const
    {
        return PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(hub->terminalName(slot));
    }
    QString unitTopic(int slot, int unit) const
    {
        return terminalTopic(slot) + QLatin1Char('/') + QString::number(unit);
    }
    // Waits for a publication on topic after the ones already seen; empty when none came.
    QByteArray waitFor(const QString& topic, qsizetype seen = 0)
    {
        if (!QTest::qWaitFor([&] { return broker->payloads(topic).size() > seen; }))
            return {};
        return broker->payloads(topic).last();
    }
    bool retained(const QString& topic) const
    {
        for (const FakeBrokerClient::Message& message : broker->retained())
            if (message.topic == topic)
                return true;
        return false;
    }
};

// "A1:2,B1:5": unit 1 of terminal A, button 2; unit 1 of terminal B, button 5.
struct Send
{
    char terminal = 'A';
    int unit = 0;
    int button = 0;
};
QList<Send> Sends(const QString& text)
{
    QList<Send> sends;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        sends << Send{part.at(0).toLatin1(), part.mid(1, 1).toInt(), part.mid(3).toInt()};
    return sends;
}
} // namespace

// The hub's topics and payloads without a broker: commands in, frames to the terminals and
// publications out, read from what the engine and its tracker know.
class tst_MqttHubTopics : public QObject
{
    Q_OBJECT
private slots:
    void commandsReachTheirUnits_data();
    void commandsReachTheirUnits();
    void outcomesReachResultAndState_data();
    void outcomesReachResultAndState();
    void olderCommandSettlingLateLeavesTheLastCommand();
    void refusedCommands_data();
    void refusedCommands();
    void terminalStateFollowsItsConnection();
    void unitHealthAndAvailability_data();
    void unitHealthAndAvailability();
    void staleTerminalFromEarlierRun();
    void anotherServerKeepsItsPrefix_data();
    void anotherServerKeepsItsPrefix();
    void discoveryFitsTheSirenSchema();
    void newSessionRepublishesWhatTheEngineKnows();
    void stopLeavesEverythingOffline();
    void namedTerminalsKeepTheirEntitiesInAnySlot();
    void sitesAndNamesNeverShareAnEntity();
    void fewerUnitsRemoveTheirEntities();
    void forgetRemovesATerminalThatIsGone_data();
    void forgetRemovesATerminalThatIsGone();
    void keptCommandsRunOnlyAfterAShortAbsence_data();
    void keptCommandsRunOnlyAfterAShortAbsence();
    void unprovenConnectionReachesNoTopic();
    void outcomesAreAcknowledgedAndOutliveAnOutage_data();
    void outcomesAreAcknowledgedAndOutliveAnOutage();
};

namespace {
// The retained message a broker keeps on topic was emptied: Home Assistant's removal.
bool Emptied(const FakeBrokerClient& broker, const QString& topic)
{
    for (const FakeBrokerClient::Message& message : broker.retained())
        if (message.topic == topic)
            return message.payload.isEmpty();
    return false;
}
const QString EAST = QStringLiteral("东厅");
const QString WEST = QStringLiteral("西厅");
const QString EAST_LEVEL = QStringLiteral("%E4%B8%9C%E5%8E%85");
} // namespace

void tst_MqttHubTopics::namedTerminalsKeepTheirEntitiesInAnySlot()
{
    Site site;
    QVERIFY(site.start());
    // Two terminals behind one address, each with its name; east's unit 2 has a place.
    Terminal east = site.terminal(2, EAST, {QString(), QStringLiteral("B栋3楼东楼梯")});
    Terminal west = site.terminal(2, WEST);
    QVERIFY(east.slot == 1 && west.slot == 2);
    const QString eastUnit2 =
        PREFIX + QStringLiteral("/terminal/") + EAST_LEVEL + QStringLiteral("/2");
    QCOMPARE(site.unitTopic(east.slot, 2), eastUnit2);
    const QString config = QStringLiteral("homeassistant/siren/quillon-test-") +
                           HubId::IdPart(EAST) + QStringLiteral("-2/config");
    const QJsonObject discovery = Json(site.broker->last(config));
    QCOMPARE(discovery.value(QStringLiteral("name")).toString(), QStringLiteral("B栋3楼东楼梯"));
    QCOMPARE(discovery.value(QStringLiteral("device")).toObject().value(QStringLiteral("name")),
             QJsonValue(EAST));
    QCOMPARE(discovery.value(QStringLiteral("command_topic")).toString(),
             eastUnit2 + QStringLiteral("/set"));
    QCOMPARE(Json(site.broker->last(PREFIX + QStringLiteral("/terminal/") +
                                    HubId::TopicLevel(WEST) + QStringLiteral("/1/availability")))
                 .isEmpty(),
             true); // a plain "online", no JSON
    QCOMPARE(site.broker->last(PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(WEST) +
                               QStringLiteral("/1/availability")),
             QByteArray("online"));

    // Both restart in the other order: west takes slot 1, east slot 2.
    east.socket->disconnectFromHost();
    west.socket->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] {
        return site.engine.connections().connectionId(1) == 0 &&
               site.engine.connections().connectionId(2) == 0;
    }));
    Terminal westAgain = site.terminal(2, WEST);
    Terminal eastAgain = site.terminal(2, EAST, {QString(), QStringLiteral("B栋3楼东楼梯")});
    QVERIFY(westAgain.slot == 1 && eastAgain.slot == 2);
    // The same entity still drives east's unit, wherever it sits now.
    QVERIFY(site.broker->deliver(eastUnit2 + QStringLiteral("/set"), "闪光"));
    QVERIFY(eastAgain.receives(CommandBytes(2, 4)));
    QVERIFY(westAgain.receives(QByteArray()));
    QCOMPARE(site.broker->last(eastUnit2 + QStringLiteral("/availability")), QByteArray("online"));
    QCOMPARE(Json(site.broker->last(config)), discovery);
}

void tst_MqttHubTopics::sitesAndNamesNeverShareAnEntity()
{
    // 一号厅 and 二号厅 once gave one id; so did names that differ only outside ASCII.
    QStringList configs;
    for (const QString& siteName : {QStringLiteral("一号厅"), QStringLiteral("二号厅")}) {
        Site site;
        QVERIFY(site.start(siteName));
        Terminal first = site.terminal(1, QStringLiteral("终端甲"));
        Terminal second = site.terminal(1, QStringLiteral("终端乙"));
        QVERIFY(first.slot > 0 && second.slot > 0);
        for (const FakeBrokerClient::Message& message : site.broker->retained())
            if (message.topic.endsWith(QStringLiteral("/config")))
                configs << message.topic;
    }
    QCOMPARE(configs.size(), 4);
    QCOMPARE(QSet<QString>(configs.begin(), configs.end()).size(), 4);
    QVERIFY(configs.contains(
        QStringLiteral("homeassistant/siren/quillon-") + HubId::IdPart(QStringLiteral("二号厅")) +
        QLatin1Char('-') + HubId::IdPart(QStringLiteral("终端乙")) + QStringLiteral("-1/config")));
}

void tst_MqttHubTopics::fewerUnitsRemoveTheirEntities()
{
    Site site;
    QVERIFY(site.start());
    Terminal before = site.terminal(3, EAST);
    QVERIFY(before.slot > 0);
    before.write(QByteArray::fromHex("FA01040300"));
    const QString unit3 = PREFIX + QStringLiteral("/terminal/") + EAST_LEVEL + QStringLiteral("/3");
    QVERIFY(!site.waitFor(unit3 + QStringLiteral("/health"), 1).isEmpty());
    const auto config = [](int unit) {
        return QStringLiteral("homeassistant/siren/quillon-test-") + HubId::IdPart(EAST) +
               QStringLiteral("-%1/config").arg(unit);
    };
    before.socket->disconnectFromHost();
    QVERIFY(
        QTest::qWaitFor([&] { return site.engine.connections().connectionId(before.slot) == 0; }));
    // It comes back with one unit: units 2 and 3 leave Home Assistant and the broker.
    Terminal after = site.terminal(1, EAST);
    QVERIFY(after.slot > 0);
    for (const int unit : {2, 3}) {
        QVERIFY2(Emptied(*site.broker, config(unit)), qPrintable(config(unit)));
        const QString topic = PREFIX + QStringLiteral("/terminal/") + EAST_LEVEL +
                              QLatin1Char('/') + QString::number(unit);
        for (const char* level : {"/state", "/health", "/availability", "/last"})
            QVERIFY2(!site.retained(topic + QLatin1String(level)) ||
                         Emptied(*site.broker, topic + QLatin1String(level)),
                     qPrintable(topic + QLatin1String(level)));
        QVERIFY(Emptied(*site.broker, topic + QStringLiteral("/availability")));
    }
    QVERIFY(!Json(site.broker->last(config(1))).isEmpty());
    QCOMPARE(Json(site.broker->last(PREFIX + QStringLiteral("/terminal/") + EAST_LEVEL +
                                    QStringLiteral("/state")))
                 .value(QStringLiteral("units"))
                 .toInt(),
             1);
}

void tst_MqttHubTopics::anotherServerKeepsItsPrefix_data()
{
    // What the broker keeps under the prefix when the hub subscribes.
    QTest::addColumn<QByteArray>("instance");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("refused");
    const QByteArray other =
        R"({"instance":"b5e1","client":"quillon_server-test-pc2-1","host":"pc2"})";
    QTest::newRow("nothing kept") << QByteArray() << QByteArray() << false;
    QTest::newRow("another server online") << other << QByteArray("online") << true;
    QTest::newRow("another server gone (offline or its last will)")
        << other << QByteArray("offline") << false;
    QTest::newRow("an older release: status without instance")
        << QByteArray() << QByteArray("online") << false;
    QTest::newRow("own earlier run, its last will not yet sent")
        << QByteArray(R"({"instance":"0c2a","client":"quillon_server-test-pc1-1","host":"pc1"})")
        << QByteArray("online") << false;
}

void tst_MqttHubTopics::anotherServerKeepsItsPrefix()
{
    QFETCH(QByteArray, instance);
    QFETCH(QByteArray, status);
    QFETCH(bool, refused);
    Site site;
    // A terminal is here before the broker has told what it keeps.
    QVERIFY(site.start(SITE, true));
    Terminal east = site.terminal(1, EAST);
    QVERIFY(east.slot > 0);
    const QString instanceTopic = MqttHub::InstanceTopic(PREFIX);
    const QString statusTopic = MqttHub::StatusTopic(PREFIX);
    if (!instance.isEmpty())
        QVERIFY(site.broker->deliver(instanceTopic, instance, true));
    if (!status.isEmpty())
        QVERIFY(site.broker->deliver(statusTopic, status, true));
    // A command that comes meanwhile waits for the outcome.
    QVERIFY(site.broker->deliver(PREFIX + QStringLiteral("/set"), "off"));
    QVERIFY(site.broker->published().isEmpty());
    if (refused)
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("another server \\(instance b5e1 "
                                                             "on host pc2.*prefix quillon/test ")));
    site.broker->acknowledge();
    if (refused) {
        // Nothing of the other's is overwritten, and the hub is out of the way for good.
        QVERIFY(site.hub->refused());
        QTRY_VERIFY(!site.broker->started());
        QVERIFY(site.broker->published().isEmpty());
        QVERIFY(east.receives(QByteArray()));
        site.hub->stop();
        QVERIFY(site.broker->published().isEmpty());
        return;
    }
    QVERIFY(!site.hub->refused());
    QCOMPARE(site.broker->last(statusTopic), QByteArray("online"));
    const QJsonObject mine = Json(site.broker->last(instanceTopic));
    QCOMPARE(mine.value(QStringLiteral("instance")).toString(), site.hub->instance());
    QVERIFY(!QUuid::fromString(site.hub->instance()).isNull());
    QVERIFY(site.retained(instanceTopic));
    // The terminal that came meanwhile is published, and the held command runs.
    QCOMPARE(Json(site.broker->last(site.terminalTopic(east.slot) + QStringLiteral("/state")))
                 .value(QStringLiteral("online")),
             QJsonValue(true));
    QVERIFY(east.receives(CommandBytes(1, 5)));
}

void tst_MqttHubTopics::keptCommandsRunOnlyAfterAShortAbsence_data()
{
    QTest::addColumn<qint64>("keptFor"); // NOT_KEPT: a new command
    QTest::addColumn<bool>("runs");
    QTest::newRow("new") << FakeBrokerClient::NOT_KEPT << true;
    QTest::newRow("kept over 3 s") << qint64(3000) << true;
    QTest::newRow("kept over exactly the maximum age") << qint64(10000) << true;
    QTest::newRow("kept over 11 s") << qint64(11000) << false;
    QTest::newRow("kept from before this process") << qint64(-1) << false;
}

void tst_MqttHubTopics::keptCommandsRunOnlyAfterAShortAbsence()
{
    QFETCH(qint64, keptFor);
    QFETCH(bool, runs);
    Site site;
    QVERIFY(site.start());
    Terminal east = site.terminal(2, EAST);
    QVERIFY(east.slot > 0);
    const QString unit = site.unitTopic(east.slot, 1);
    site.broker->setKept(keptFor);
    site.lines.clear();
    QVERIFY(site.broker->deliver(unit + QStringLiteral("/set"), "flash"));
    QVERIFY(site.broker->deliver(PREFIX + QStringLiteral("/set"), "off"));
    if (runs) {
        QVERIFY(east.receives(CommandBytes(1, 4) + CommandBytes(1, 5) + CommandBytes(2, 5)));
        QVERIFY(site.broker->payloads(PREFIX + QStringLiteral("/error")).isEmpty());
        return;
    }
    // A siren never sounds late: both refused, each with its own answer and log line, nothing
    // sent.
    QVERIFY(east.receives(QByteArray()));
    const QList<QByteArray> errors = site.broker->payloads(PREFIX + QStringLiteral("/error"));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(site.lines.size(), 2);
    for (qsizetype i = 0; i < errors.size(); ++i) {
        const QJsonObject error = Json(errors[i]);
        QCOMPARE(error.value(QStringLiteral("error")).toString(), QStringLiteral("stale_command"));
        QCOMPARE(error.value(QStringLiteral("text")).toString(),
                 QStringLiteral("指令已过时，不执行"));
        QVERIFY2(site.lines[i].startsWith(QStringLiteral("◆MQTT指令【") +
                                          error.value(QStringLiteral("topic")).toString() +
                                          QStringLiteral("】未发送：指令已过时，不执行")),
                 qPrintable(site.lines[i]));
    }
    // What comes after the kept ones is new again.
    site.broker->setKept(FakeBrokerClient::NOT_KEPT);
    QVERIFY(site.broker->deliver(unit + QStringLiteral("/set"), "flash"));
    QVERIFY(east.receives(CommandBytes(1, 4)));
}

void tst_MqttHubTopics::forgetRemovesATerminalThatIsGone_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retainedCommand");
    QTest::addColumn<bool>("eastGone");
    QTest::addColumn<QString>("error"); // empty: forgotten
    QTest::newRow("gone: forgotten") << EAST.toUtf8() << false << true << QString();
    QTest::newRow("blanks around the name")
        << (" " + EAST.toUtf8() + "\n") << false << true << QString();
    QTest::newRow("still connected")
        << EAST.toUtf8() << false << false << QStringLiteral("terminal_online");
    QTest::newRow("never seen") << QByteArray("南厅") << false << true
                                << QStringLiteral("unknown_terminal");
    QTest::newRow("kept by the broker")
        << EAST.toUtf8() << true << true << QStringLiteral("retained_command");
    QTest::newRow("no name") << QByteArray("  ") << false << true << QStringLiteral("bad_payload");
    // A terminal the broker kept from an earlier run, named by its escaped level.
    QTest::newRow("from an earlier run") << QByteArray("北厅") << false << true << QString();
}

void tst_MqttHubTopics::forgetRemovesATerminalThatIsGone()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, retainedCommand);
    QFETCH(bool, eastGone);
    QFETCH(QString, error);
    Site site;
    QVERIFY(site.start());
    Terminal east = site.terminal(2, EAST);
    QVERIFY(east.slot > 0);
    if (eastGone) {
        east.socket->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return site.engine.connections().connectionId(1) == 0; }));
    }
    const QString north =
        PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(QStringLiteral("北厅"));
    QVERIFY(site.broker->deliver(north + QStringLiteral("/state"),
                                 R"({"online":false,"slot":3,"units":2})", true));
    const QString forgotten = QString::fromUtf8(payload).trimmed();
    site.broker->clearPublished();
    QVERIFY(site.broker->deliver(PREFIX + QStringLiteral("/forget"), payload, retainedCommand));
    const QString terminal = PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(forgotten);
    if (!error.isEmpty()) {
        QCOMPARE(Json(site.broker->last(PREFIX + QStringLiteral("/error")))
                     .value(QStringLiteral("error"))
                     .toString(),
                 error);
        QVERIFY(!Emptied(*site.broker, terminal + QStringLiteral("/state")));
        return;
    }
    QVERIFY(site.broker->payloads(PREFIX + QStringLiteral("/error")).isEmpty());
    for (const int unit : {1, 2}) {
        QVERIFY(Emptied(*site.broker, QStringLiteral("homeassistant/siren/quillon-test-") +
                                          HubId::IdPart(forgotten) +
                                          QStringLiteral("-%1/config").arg(unit)));
        for (const char* level : {"/state", "/health", "/availability", "/last"})
            QVERIFY(Emptied(*site.broker, terminal + QLatin1Char('/') + QString::number(unit) +
                                              QLatin1String(level)));
    }
    QVERIFY(Emptied(*site.broker, terminal + QStringLiteral("/state")));
    QVERIFY(Emptied(*site.broker, terminal + QStringLiteral("/availability")));
    QVERIFY(site.lines.contains(QStringLiteral("◆终端设备[") + forgotten +
                                QStringLiteral("]已从MQTT中删除")));
    // A new session brings nothing of it back.
    site.broker->dropSession();
    site.broker->clearPublished();
    site.broker->connectSession();
    for (const FakeBrokerClient::Message& message : site.broker->published())
        QVERIFY2(!message.topic.startsWith(terminal + QLatin1Char('/')), qPrintable(message.topic));
}

void tst_MqttHubTopics::commandsReachTheirUnits_data()
{
    // Terminal A (2 units) and then B (1 unit) come from one address: B is named by its slot.
    QTest::addColumn<QString>("topic"); // under the prefix; %1 A's name, %2 B's
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("sends"); // in the order they go out
    QTest::newRow("caption") << "/terminal/%1/2/set" << QByteArray("声音1") << "A2:2";
    QTest::newRow("english key") << "/terminal/%1/2/set" << QByteArray("sound2_flash") << "A2:1";
    QTest::newRow("mode number 0 is off") << "/terminal/%1/2/set" << QByteArray("0") << "A2:5";
    QTest::newRow("json mode") << "/terminal/%1/1/set" << QByteArray(R"({"mode": "闪光"})")
                               << "A1:4";
    QTest::newRow("home assistant on with tone")
        << "/terminal/%1/2/set" << QByteArray(R"({"state": "ON", "tone": "声音2"})") << "A2:3";
    QTest::newRow("home assistant off")
        << "/terminal/%1/2/set" << QByteArray(R"({"state": "OFF"})") << "A2:5";
    QTest::newRow("the second terminal of an address")
        << "/terminal/%2/1/set" << QByteArray("声音1+闪光") << "B1:0";
    QTest::newRow("terminal: every unit it announced")
        << "/terminal/%1/set" << QByteArray("声音2") << "A1:3,A2:3";
    QTest::newRow("site: every unit of every terminal")
        << "/set" << QByteArray("全关闭") << "A1:5,A2:5,B1:5";
}

void tst_MqttHubTopics::commandsReachTheirUnits()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(QString, sends);
    Site site;
    QVERIFY(site.start());
    std::map<char, Terminal> terminals;
    terminals['A'] = site.terminal(2);
    QVERIFY(terminals['A'].slot > 0);
    terminals['B'] = site.terminal(1);
    QVERIFY(terminals['B'].slot > 0);
    QCOMPARE(site.hub->terminalName(terminals['A'].slot), QStringLiteral("127.0.0.1"));
    QCOMPARE(site.hub->terminalName(terminals['B'].slot),
             QStringLiteral("127.0.0.1_%1").arg(terminals['B'].slot));
    const QString full = PREFIX + Filled(topic, site.hub->terminalName(terminals['A'].slot),
                                         site.hub->terminalName(terminals['B'].slot));
    const QList<Send> expected = Sends(sends);
    // The operator has the first unit asked picked: its delivery line follows the command too.
    site.engine.pickSlot(terminals[expected.first().terminal].slot);
    site.engine.pickUnit(expected.first().unit);
    site.lines.clear();

    QVERIFY(site.broker->deliver(full, payload));
    // Sent at once, each as a press is, naming where it came from.
    QStringList sentLines;
    std::map<char, QByteArray> bytes;
    for (const Send& send : expected) {
        const QString text = Make_Command_Str(QString::number(send.unit), send.button);
        sentLines << QStringLiteral("←发送【") + text + QStringLiteral("】指令（来自MQTT ") + full +
                         QStringLiteral("）");
        bytes[send.terminal] += CommandBytes(send.unit, send.button);
    }
    QCOMPARE(site.lines, sentLines);
    for (auto& [name, terminal] : terminals) {
        QVERIFY2(terminal.receives(bytes[name]), QByteArray(1, name).constData());
        QByteArray reports;
        for (const Send& send : expected)
            if (send.terminal == name)
                reports += DeliveryReport::MakeFrame(send.unit, DeliveryOutcome::Confirmed);
        terminal.write(reports);
    }
    for (const Send& send : expected) {
        const int slot = terminals[send.terminal].slot;
        const QString unit = site.unitTopic(slot, send.unit);
        const QByteArray result = site.waitFor(unit + QStringLiteral("/result"));
        const QJsonObject outcome = Json(result);
        QCOMPARE(outcome.value(QStringLiteral("terminal")).toString(),
                 site.hub->terminalName(slot));
        QCOMPARE(outcome.value(QStringLiteral("unit")).toInt(), send.unit);
        QCOMPARE(outcome.value(QStringLiteral("mode")).toString(),
                 AlarmCommands()[size_t(send.button)].caption);
        QCOMPARE(outcome.value(QStringLiteral("mode_key")).toString(),
                 HubPayload::ModeKey(send.button));
        QCOMPARE(outcome.value(QStringLiteral("mode_number")).toInt(),
                 HubPayload::ModeNumber(send.button));
        QCOMPARE(outcome.value(QStringLiteral("outcome")).toString(), QStringLiteral("confirmed"));
        QCOMPARE(outcome.value(QStringLiteral("text")).toString(), QStringLiteral("已执行"));
        QCOMPARE(outcome.value(QStringLiteral("origin")).toString(),
                 QStringLiteral("MQTT ") + full);
        QVERIFY(IsTimestamp(outcome.value(QStringLiteral("sent"))));
        QVERIFY(IsTimestamp(outcome.value(QStringLiteral("time"))));
        QVERIFY(!site.retained(unit + QStringLiteral("/result")));
        QCOMPARE(site.broker->last(unit + QStringLiteral("/state")),
                 send.button == 5 ? QByteArray("OFF") : QByteArray("ON"));
        QVERIFY(site.retained(unit + QStringLiteral("/state")));
        QCOMPARE(site.broker->last(unit + QStringLiteral("/last")), result);
    }
    QVERIFY2(site.engine.deliveryLine().startsWith(
                 QStringLiteral("报警器%1：已执行").arg(expected.first().unit)),
             qPrintable(site.engine.deliveryLine()));
    // One result per command, nothing for a unit that was not asked.
    qsizetype results = 0;
    for (const FakeBrokerClient::Message& message : site.broker->published())
        results += message.topic.endsWith(QStringLiteral("/result"));
    QCOMPARE(results, expected.size());
}

void tst_MqttHubTopics::outcomesReachResultAndState_data()
{
    QTest::addColumn<QByteArray>("report"); // empty: none; "drop": the terminal goes
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("state"); // empty: no confirmed state
    QTest::newRow("confirmed") << QByteArray("FA01030200") << "confirmed"
                               << "已执行" << QByteArray("ON");
    QTest::newRow("no answer") << QByteArray("FA01030201") << "no_answer"
                               << "无应答" << QByteArray();
    QTest::newRow("wrong answer") << QByteArray("FA01030202") << "wrong_answer"
                                  << "应答错误" << QByteArray();
    QTest::newRow("not written") << QByteArray("FA01030203") << "not_written"
                                 << "未发送" << QByteArray();
    QTest::newRow("numbered report") << QByteArray("FA01050000FA01030200") << "confirmed"
                                     << "已执行" << QByteArray("ON");
    QTest::newRow("a terminal that never confirms") << QByteArray() << "unconfirmed"
                                                    << "终端未确认" << QByteArray();
    QTest::newRow("the terminal goes before it reports") << QByteArray("drop") << "unconfirmed"
                                                         << "终端未确认" << QByteArray();
}

void tst_MqttHubTopics::outcomesReachResultAndState()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, outcome);
    QFETCH(QString, text);
    QFETCH(QByteArray, state);
    Site site;
    QVERIFY(site.start());
    // A short wait only where none comes: a report must never lose a race against it.
    if (report.isEmpty())
        site.engine.deliveries().setConfirmWait(20);
    Terminal terminal = site.terminal(2);
    QVERIFY(terminal.slot > 0);
    const QString unit = site.unitTopic(terminal.slot, 2);
    QVERIFY(site.broker->deliver(unit + QStringLiteral("/set"), "声音1"));
    // At once: the retained last command says it waits.
    const QJsonObject waiting = Json(site.broker->last(unit + QStringLiteral("/last")));
    QCOMPARE(waiting.value(QStringLiteral("outcome")).toString(), QStringLiteral("waiting"));
    QCOMPARE(waiting.value(QStringLiteral("text")).toString(), QStringLiteral("等待应答……"));
    QCOMPARE(waiting.value(QStringLiteral("mode")).toString(), QStringLiteral("声音1"));
    QVERIFY(!waiting.contains(QStringLiteral("time")));
    QVERIFY(terminal.receives(CommandBytes(2, 2)));
    if (report == "drop")
        terminal.socket->disconnectFromHost();
    else if (!report.isEmpty())
        terminal.write(QByteArray::fromHex(report));

    const QByteArray result = site.waitFor(unit + QStringLiteral("/result"));
    QCOMPARE(Json(result).value(QStringLiteral("outcome")).toString(), outcome);
    QCOMPARE(Json(result).value(QStringLiteral("text")).toString(), text);
    QCOMPARE(Json(result).value(QStringLiteral("sent")), waiting.value(QStringLiteral("sent")));
    QCOMPARE(site.broker->last(unit + QStringLiteral("/last")), result);
    // Home Assistant is told a state only when the unit confirmed it.
    QCOMPARE(site.broker->last(unit + QStringLiteral("/state")), state);
    QCOMPARE(site.broker->payloads(unit + QStringLiteral("/result")).size(), 1);
}

void tst_MqttHubTopics::olderCommandSettlingLateLeavesTheLastCommand()
{
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(2);
    QVERIFY(terminal.slot > 0);
    const QString unit = site.unitTopic(terminal.slot, 2);
    QVERIFY(site.broker->deliver(unit + QStringLiteral("/set"), "声音1"));
    QVERIFY(site.broker->deliver(unit + QStringLiteral("/set"), "全关闭"));
    QVERIFY(terminal.receives(CommandBytes(2, 2) + CommandBytes(2, 5)));
    // The newer command's report first: it was not carried out; then the older one's.
    terminal.write(QByteArray::fromHex("FA01050001FA01030201"));
    const QByteArray newer = site.waitFor(unit + QStringLiteral("/result"));
    QCOMPARE(Json(newer).value(QStringLiteral("mode")).toString(), QStringLiteral("全关闭"));
    QCOMPARE(site.broker->last(unit + QStringLiteral("/last")), newer);
    terminal.write(QByteArray::fromHex("FA01050000FA01030200"));
    const QByteArray older = site.waitFor(unit + QStringLiteral("/result"), 1);
    QCOMPARE(Json(older).value(QStringLiteral("mode")).toString(), QStringLiteral("声音1"));
    QCOMPARE(Json(older).value(QStringLiteral("outcome")).toString(), QStringLiteral("confirmed"));
    // The last command stays the newest one; the state is what the unit confirmed.
    QCOMPARE(site.broker->last(unit + QStringLiteral("/last")), newer);
    QCOMPARE(site.broker->last(unit + QStringLiteral("/state")), QByteArray("ON"));
}

void tst_MqttHubTopics::refusedCommands_data()
{
    QTest::addColumn<QString>("topic"); // under the prefix; %1 the terminal's name
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<QString>("error"); // empty: nothing asked, nothing said
    QTest::addColumn<QString>("text");
    const QString unit = QStringLiteral("/terminal/%1/1/set");
    const QString bad = QStringLiteral("指令内容无法识别");
    QTest::newRow("unknown caption")
        << unit << QByteArray("声音9") << false << "bad_payload" << bad;
    QTest::newRow("mode number 6") << unit << QByteArray("6") << false << "bad_payload" << bad;
    QTest::newRow("broken json") << unit << QByteArray("{\"mode\":") << false << "bad_payload"
                                 << bad;
    QTest::newRow("tone that is off")
        << unit << QByteArray(R"({"state":"ON","tone":"全关闭"})") << false << "bad_payload" << bad;
    QTest::newRow("blank") << unit << QByteArray(" ") << false << "bad_payload" << bad;
    QTest::newRow("empty: a retained message removed")
        << unit << QByteArray() << false << QString() << QString();
    QTest::newRow("unknown terminal") << QStringLiteral("/terminal/10.9.9.9/1/set")
                                      << QByteArray("声音1") << false << "unknown_terminal"
                                      << "无此终端";
    QTest::newRow("unit not announced")
        << QStringLiteral("/terminal/%1/3/set") << QByteArray("声音1") << false << "unknown_unit"
        << "无此报警器";
    QTest::newRow("unit 0") << QStringLiteral("/terminal/%1/0/set") << QByteArray("声音1") << false
                            << "unknown_unit"
                            << "无此报警器";
    QTest::newRow("unit not a number")
        << QStringLiteral("/terminal/%1/x/set") << QByteArray("声音1") << false << "unknown_unit"
        << "无此报警器";
    QTest::newRow("retained command") << unit << QByteArray("声音1") << true << "retained_command"
                                      << "保留的指令不执行";
}

void tst_MqttHubTopics::refusedCommands()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(bool, retained);
    QFETCH(QString, error);
    QFETCH(QString, text);
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(2);
    QVERIFY(terminal.slot > 0);
    const QString full = PREFIX + Filled(topic, site.hub->terminalName(terminal.slot));
    site.lines.clear();
    site.broker->clearPublished();

    QVERIFY(site.broker->deliver(full, payload, retained));
    // Nothing is sent: every command that goes out is logged as it goes.
    if (error.isEmpty()) {
        QVERIFY(site.lines.isEmpty());
        QVERIFY(site.broker->published().isEmpty());
        return;
    }
    QCOMPARE(site.broker->published().size(), 1);
    const FakeBrokerClient::Message& reply = site.broker->published().first();
    QCOMPARE(reply.topic, PREFIX + QStringLiteral("/error"));
    QVERIFY(!reply.retain);
    const QJsonObject refusal = Json(reply.payload);
    QCOMPARE(refusal.value(QStringLiteral("error")).toString(), error);
    QCOMPARE(refusal.value(QStringLiteral("topic")).toString(), full);
    QCOMPARE(refusal.value(QStringLiteral("payload")).toString(), QString::fromUtf8(payload));
    QCOMPARE(refusal.value(QStringLiteral("text")).toString(), text);
    QVERIFY(IsTimestamp(refusal.value(QStringLiteral("time"))));
    // One log line with the reason and its detail.
    QCOMPARE(site.lines, QStringList{QStringLiteral("◆MQTT指令【") + full +
                                     QStringLiteral("】未发送：") + text + QStringLiteral("（") +
                                     refusal.value(QStringLiteral("detail")).toString() +
                                     QStringLiteral("）")});
}

void tst_MqttHubTopics::terminalStateFollowsItsConnection()
{
    Site site;
    QVERIFY(site.start());
    // Nobody there: a site-wide command reaches no one.
    QVERIFY(site.broker->deliver(PREFIX + QStringLiteral("/set"), "闪光"));
    QCOMPARE(Json(site.broker->last(PREFIX + QStringLiteral("/error")))
                 .value(QStringLiteral("error"))
                 .toString(),
             QStringLiteral("not_connected"));

    Terminal terminal = site.terminal(2);
    QVERIFY(terminal.slot > 0);
    const QString topic = site.terminalTopic(terminal.slot);
    QCOMPARE(topic, PREFIX + QStringLiteral("/terminal/127.0.0.1"));
    const QList<QByteArray> states = site.broker->payloads(topic + QStringLiteral("/state"));
    // Once its name is settled, not before: no topic ever carries a name it will not keep.
    QCOMPARE(states.size(), 1);
    const QJsonObject online = Json(states[0]);
    QCOMPARE(online.value(QStringLiteral("online")).toBool(), true);
    QCOMPARE(online.value(QStringLiteral("address")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(online.value(QStringLiteral("port")).toInt(), int(terminal.socket->localPort()));
    QCOMPARE(online.value(QStringLiteral("slot")).toInt(), terminal.slot);
    QCOMPARE(online.value(QStringLiteral("units")).toInt(), 2);
    QVERIFY(IsTimestamp(online.value(QStringLiteral("connected"))));
    QVERIFY(!online.contains(QStringLiteral("disconnected")));
    QCOMPARE(site.broker->last(topic + QStringLiteral("/availability")), QByteArray("online"));
    for (const int unit : {1, 2}) {
        QCOMPARE(site.broker->last(site.unitTopic(terminal.slot, unit) + QStringLiteral("/health")),
                 QByteArray("unknown"));
        QCOMPARE(site.broker->last(site.unitTopic(terminal.slot, unit) +
                                   QStringLiteral("/availability")),
                 QByteArray("online"));
    }
    // A unit it did not announce has no topics, even when the terminal reports its line.
    terminal.write(QByteArray::fromHex("FA01040301"));
    QVERIFY(QTest::qWaitFor([&] {
        return site.engine.connections()
            .Rcv_Str(terminal.slot)
            .startsWith(QStringLiteral("FA01040301"));
    }));
    for (const FakeBrokerClient::Message& message : site.broker->published())
        QVERIFY2(!message.topic.startsWith(site.unitTopic(terminal.slot, 3) + QLatin1Char('/')),
                 qPrintable(message.topic));

    // The terminal goes: offline, and a command to it is refused by its name.
    terminal.socket->disconnectFromHost();
    const QJsonObject offline = Json(site.waitFor(topic + QStringLiteral("/state"), 1));
    QCOMPARE(offline.value(QStringLiteral("online")).toBool(true), false);
    QCOMPARE(offline.value(QStringLiteral("units")).toInt(), 2);
    QCOMPARE(offline.value(QStringLiteral("connected")), online.value(QStringLiteral("connected")));
    QVERIFY(IsTimestamp(offline.value(QStringLiteral("disconnected"))));
    QCOMPARE(site.broker->last(topic + QStringLiteral("/availability")), QByteArray("offline"));
    for (const int unit : {1, 2})
        QCOMPARE(site.broker->last(site.unitTopic(terminal.slot, unit) +
                                   QStringLiteral("/availability")),
                 QByteArray("offline"));
    site.lines.clear();
    QVERIFY(site.broker->deliver(site.unitTopic(terminal.slot, 2) + QStringLiteral("/set"), "1"));
    const QJsonObject refusal = Json(site.broker->last(PREFIX + QStringLiteral("/error")));
    QCOMPARE(refusal.value(QStringLiteral("error")).toString(), QStringLiteral("not_connected"));
    QCOMPARE(refusal.value(QStringLiteral("detail")).toString(),
             QStringLiteral("terminal 127.0.0.1 is not connected"));
    QCOMPARE(site.lines.size(), 1);
}

void tst_MqttHubTopics::unitHealthAndAvailability_data()
{
    QTest::addColumn<QByteArray>("frames"); // health frames for unit 2, hex
    QTest::addColumn<QByteArray>("health");
    QTest::addColumn<QByteArray>("availability");
    QTest::newRow("open") << QByteArray("FA01040200") << QByteArray("open") << QByteArray("online");
    QTest::newRow("lost") << QByteArray("FA01040201") << QByteArray("lost")
                          << QByteArray("offline");
    QTest::newRow("busy") << QByteArray("FA01040202") << QByteArray("busy")
                          << QByteArray("offline");
    QTest::newRow("absent") << QByteArray("FA01040203") << QByteArray("absent")
                            << QByteArray("offline");
    QTest::newRow("lost, then open again")
        << QByteArray("FA01040201FA01040200") << QByteArray("open") << QByteArray("online");
}

void tst_MqttHubTopics::unitHealthAndAvailability()
{
    QFETCH(QByteArray, frames);
    QFETCH(QByteArray, health);
    QFETCH(QByteArray, availability);
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(2);
    QVERIFY(terminal.slot > 0);
    const QString unit1 = site.unitTopic(terminal.slot, 1);
    const QString unit2 = site.unitTopic(terminal.slot, 2);
    const qsizetype unit1Before = site.broker->payloads(unit1 + QStringLiteral("/health")).size();
    terminal.write(QByteArray::fromHex(frames));
    QVERIFY(QTest::qWaitFor([&] {
        return site.engine.unitHealth(terminal.slot, 2) ==
               HealthReport::ParseFrame(QByteArray::fromHex(frames.right(10)))->health;
    }));
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/health")), health);
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/availability")), availability);
    QVERIFY(site.retained(unit2 + QStringLiteral("/health")));
    // Unit 1 is another line.
    QCOMPARE(site.broker->payloads(unit1 + QStringLiteral("/health")).size(), unit1Before);

    // The terminal goes: what it said of its units goes with it.
    terminal.socket->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] {
        return site.broker->last(site.terminalTopic(terminal.slot) +
                                 QStringLiteral("/availability")) == "offline";
    }));
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/health")), QByteArray("unknown"));
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/availability")), QByteArray("offline"));
}

void tst_MqttHubTopics::staleTerminalFromEarlierRun()
{
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(1);
    QVERIFY(terminal.slot > 0);
    site.broker->clearPublished();
    // A server that died left terminals online on the broker; what this one holds stays.
    const QString stale = PREFIX + QStringLiteral("/terminal/10.1.1.1");
    QVERIFY(site.broker->deliver(
        stale + QStringLiteral("/state"),
        R"({"online":true,"address":"10.1.1.1","port":4000,"slot":3,"units":2,"connected":"2027-01-01T10:00:00.000+08:00"})",
        true));
    QVERIFY(site.broker->deliver(site.terminalTopic(terminal.slot) + QStringLiteral("/state"),
                                 R"({"online":true,"slot":1,"units":1})", true));
    // Only kept states: a state sent now is another server's news.
    QVERIFY(site.broker->deliver(PREFIX + QStringLiteral("/terminal/10.2.2.2/state"),
                                 R"({"online":true,"slot":4,"units":1})", false));
    const QJsonObject corrected = Json(site.broker->last(stale + QStringLiteral("/state")));
    QCOMPARE(corrected.value(QStringLiteral("online")).toBool(true), false);
    QCOMPARE(corrected.value(QStringLiteral("slot")).toInt(), 3);
    QCOMPARE(corrected.value(QStringLiteral("port")).toInt(), 4000);
    QCOMPARE(corrected.value(QStringLiteral("units")).toInt(), 2);
    QCOMPARE(corrected.value(QStringLiteral("connected")).toString(),
             QStringLiteral("2027-01-01T10:00:00.000+08:00"));
    QVERIFY(IsTimestamp(corrected.value(QStringLiteral("disconnected"))));
    QCOMPARE(site.broker->last(stale + QStringLiteral("/availability")), QByteArray("offline"));
    for (const int unit : {1, 2}) {
        const QString topic = stale + QLatin1Char('/') + QString::number(unit);
        QCOMPARE(site.broker->last(topic + QStringLiteral("/health")), QByteArray("unknown"));
        QCOMPARE(site.broker->last(topic + QStringLiteral("/availability")), QByteArray("offline"));
    }
    // The live terminal and the unkept state are left alone.
    for (const FakeBrokerClient::Message& message : site.broker->published())
        QVERIFY2(message.topic.startsWith(stale), qPrintable(message.topic));
}

void tst_MqttHubTopics::discoveryFitsTheSirenSchema()
{
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(2);
    QVERIFY(terminal.slot > 0);
    // The MQTT siren's documented configuration options that this hub may use.
    static const QStringList SIREN_OPTIONS = {QStringLiteral("availability"),
                                              QStringLiteral("availability_mode"),
                                              QStringLiteral("available_tones"),
                                              QStringLiteral("command_topic"),
                                              QStringLiteral("device"),
                                              QStringLiteral("json_attributes_topic"),
                                              QStringLiteral("name"),
                                              QStringLiteral("object_id"),
                                              QStringLiteral("optimistic"),
                                              QStringLiteral("origin"),
                                              QStringLiteral("qos"),
                                              QStringLiteral("state_topic"),
                                              QStringLiteral("support_duration"),
                                              QStringLiteral("support_volume_set"),
                                              QStringLiteral("unique_id")};
    static const QStringList DEVICE_OPTIONS = {
        QStringLiteral("identifiers"), QStringLiteral("manufacturer"), QStringLiteral("model"),
        QStringLiteral("name"), QStringLiteral("sw_version")};
    for (const int unit : {1, 2}) {
        const QString id = QStringLiteral("quillon-test-127_2E0_2E0_2E1-%1").arg(unit);
        const QString topic = QStringLiteral("homeassistant/siren/%1/config").arg(id);
        QCOMPARE(site.broker->payloads(topic).size(), 1);
        QVERIFY(site.retained(topic));
        const QJsonObject config = Json(site.broker->last(topic));
        for (const QString& key : config.keys())
            QVERIFY2(SIREN_OPTIONS.contains(key), qPrintable(key));
        const QJsonObject device = config.value(QStringLiteral("device")).toObject();
        for (const QString& key : device.keys())
            QVERIFY2(DEVICE_OPTIONS.contains(key), qPrintable(key));
        QCOMPARE(device.value(QStringLiteral("identifiers")).toArray(),
                 QJsonArray{QStringLiteral("quillon-test-127_2E0_2E0_2E1")});
        // Home Assistant shows "<device> <entity>": the terminal's name, then the unit's.
        QCOMPARE(device.value(QStringLiteral("name")).toString(), QStringLiteral("127.0.0.1"));
        const QJsonObject origin = config.value(QStringLiteral("origin")).toObject();
        QCOMPARE(origin.keys(), (QStringList{QStringLiteral("name"), QStringLiteral("support_url"),
                                             QStringLiteral("sw_version")}));
        QCOMPARE(origin.value(QStringLiteral("name")).toString(), QStringLiteral("quillon_server"));
        QCOMPARE(origin.value(QStringLiteral("sw_version")).toString(), VersionText());
        QVERIFY(!origin.value(QStringLiteral("support_url")).toString().isEmpty());
        QCOMPARE(config.value(QStringLiteral("name")).toString(),
                 QStringLiteral("报警器%1").arg(unit));
        QCOMPARE(config.value(QStringLiteral("unique_id")).toString(), id);
        QCOMPARE(config.value(QStringLiteral("object_id")).toString(), id);
        const QString unitTopic = site.unitTopic(terminal.slot, unit);
        QCOMPARE(config.value(QStringLiteral("command_topic")).toString(),
                 unitTopic + QStringLiteral("/set"));
        QCOMPARE(config.value(QStringLiteral("state_topic")).toString(),
                 unitTopic + QStringLiteral("/state"));
        QCOMPARE(config.value(QStringLiteral("json_attributes_topic")).toString(),
                 unitTopic + QStringLiteral("/last"));
        QCOMPARE(config.value(QStringLiteral("optimistic")).toBool(true), false);
        QCOMPARE(config.value(QStringLiteral("qos")).toInt(), 1);
        QCOMPARE(config.value(QStringLiteral("available_tones")).toArray().toVariantList(),
                 (QVariantList{QStringLiteral("声音1+闪光"), QStringLiteral("声音2+闪光"),
                               QStringLiteral("声音1"), QStringLiteral("声音2"),
                               QStringLiteral("闪光")}));
        const QJsonArray availability = config.value(QStringLiteral("availability")).toArray();
        QCOMPARE(availability.size(), 2);
        QCOMPARE(availability[0].toObject().value(QStringLiteral("topic")).toString(),
                 PREFIX + QStringLiteral("/status"));
        QCOMPARE(availability[1].toObject().value(QStringLiteral("topic")).toString(),
                 unitTopic + QStringLiteral("/availability"));
        QCOMPARE(config.value(QStringLiteral("availability_mode")).toString(),
                 QStringLiteral("all"));
    }
    QVERIFY(
        site.broker
            ->payloads(QStringLiteral("homeassistant/siren/quillon-test-127_2E0_2E0_2E1-3/config"))
            .isEmpty());
}

void tst_MqttHubTopics::newSessionRepublishesWhatTheEngineKnows()
{
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(2);
    QVERIFY(terminal.slot > 0);
    const QString unit1 = site.unitTopic(terminal.slot, 1);
    const QString unit2 = site.unitTopic(terminal.slot, 2);
    QVERIFY(site.broker->deliver(unit2 + QStringLiteral("/set"), "声音2"));
    QVERIFY(terminal.receives(CommandBytes(2, 3)));
    terminal.write(QByteArray::fromHex("FA01030200FA01040101"));
    const QByteArray result = site.waitFor(unit2 + QStringLiteral("/result"));
    QVERIFY(QTest::qWaitFor(
        [&] { return site.engine.unitHealth(terminal.slot, 1) == UnitHealth::Lost; }));

    // The broker lost everything; the new session gets it all again.
    site.broker->dropSession();
    site.broker->clearPublished();
    site.broker->connectSession();
    QCOMPARE(site.broker->subscriptions(),
             (QStringList{
                 MqttHub::InstanceTopic(PREFIX), MqttHub::StatusTopic(PREFIX),
                 PREFIX + QStringLiteral("/set"), PREFIX + QStringLiteral("/terminal/+/set"),
                 PREFIX + QStringLiteral("/terminal/+/+/set"), PREFIX + QStringLiteral("/forget"),
                 PREFIX + QStringLiteral("/terminal/+/state")}));
    // Who holds the prefix comes before it says online.
    QCOMPARE(site.broker->published().at(0).topic, MqttHub::InstanceTopic(PREFIX));
    QCOMPARE(Json(site.broker->published().at(0).payload).value(QStringLiteral("instance")),
             QJsonValue(site.hub->instance()));
    QCOMPARE(site.broker->published().at(1).topic, PREFIX + QStringLiteral("/status"));
    QCOMPARE(site.broker->published().at(1).payload, QByteArray("online"));
    const QJsonObject state =
        Json(site.broker->last(site.terminalTopic(terminal.slot) + QStringLiteral("/state")));
    QCOMPARE(state.value(QStringLiteral("online")).toBool(), true);
    QCOMPARE(state.value(QStringLiteral("units")).toInt(), 2);
    QCOMPARE(site.broker->last(unit1 + QStringLiteral("/health")), QByteArray("lost"));
    QCOMPARE(site.broker->last(unit1 + QStringLiteral("/availability")), QByteArray("offline"));
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/health")), QByteArray("unknown"));
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/availability")), QByteArray("online"));
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/state")), QByteArray("ON"));
    QCOMPARE(site.broker->last(unit2 + QStringLiteral("/last")), result);
    QVERIFY(site.broker->payloads(unit1 + QStringLiteral("/state")).isEmpty());
    QVERIFY(site.broker->payloads(unit1 + QStringLiteral("/last")).isEmpty());
    QVERIFY(!site.broker
                 ->last(QStringLiteral("homeassistant/siren/quillon-test-127_2E0_2E0_2E1-2/config"))
                 .isEmpty());
    for (const FakeBrokerClient::Message& message : site.broker->published())
        QVERIFY2(message.retain, qPrintable(message.topic));
}

void tst_MqttHubTopics::stopLeavesEverythingOffline()
{
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(1);
    QVERIFY(terminal.slot > 0);
    site.broker->clearPublished();
    site.hub->stop();
    QVERIFY(!site.broker->started());
    const QList<FakeBrokerClient::Message> out = site.broker->published();
    QVERIFY(!out.isEmpty());
    QCOMPARE(out.last().topic, PREFIX + QStringLiteral("/status"));
    QCOMPARE(out.last().payload, QByteArray("offline"));
    QVERIFY(out.last().retain);
    const QJsonObject state =
        Json(site.broker->last(site.terminalTopic(terminal.slot) + QStringLiteral("/state")));
    QCOMPARE(state.value(QStringLiteral("online")).toBool(true), false);
    QVERIFY(IsTimestamp(state.value(QStringLiteral("disconnected"))));
    QCOMPARE(site.broker->last(site.unitTopic(terminal.slot, 1) + QStringLiteral("/availability")),
             QByteArray("offline"));
    // The terminal is still served, and a start brings it back online.
    QVERIFY(!site.engine.sendCommand(terminal.slot, 1, 4, QStringLiteral("test")).isEmpty());
    QVERIFY(terminal.receives(CommandBytes(1, 4)));
    site.broker->clearPublished();
    site.hub->start();
    site.broker->connectSession();
    QCOMPARE(Json(site.broker->last(site.terminalTopic(terminal.slot) + QStringLiteral("/state")))
                 .value(QStringLiteral("online"))
                 .toBool(),
             true);
}

void tst_MqttHubTopics::unprovenConnectionReachesNoTopic()
{
    // A connection that never announces has its row, but other systems never hear of it.
    Site site;
    QVERIFY(site.start());
    site.broker->clearPublished();
    ConnectionTable& table = site.engine.connections();
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, table.listeningPort());
    QTRY_VERIFY(table.connectionId(1) != 0);
    // It even reports a unit's line: read, and still nobody is told.
    silent.write(QByteArray::fromHex("FA01040101"));
    QTRY_VERIFY(table.Rcv_Str(1).startsWith(QStringLiteral("FA01040101")));
    silent.abort();
    QTRY_COMPARE(table.connectionId(1), quint64(0));
    const auto terminalTopics = [&] {
        QStringList topics;
        for (const FakeBrokerClient::Message& message : site.broker->published())
            if (message.topic.startsWith(PREFIX + QStringLiteral("/terminal/")))
                topics << message.topic;
        return topics;
    };
    QCOMPARE(terminalTopics(), QStringList());
    // One that announces is told at once.
    const Terminal announced = site.terminal(2);
    QVERIFY(announced.slot != 0);
    QTRY_VERIFY(!terminalTopics().isEmpty());
}

void tst_MqttHubTopics::outcomesAreAcknowledgedAndOutliveAnOutage_data()
{
    // What happens while the broker is away, after a command to unit 1 went out.
    QTest::addColumn<QByteArray>("report"); // from the terminal, before it goes; empty: none
    QTest::addColumn<QString>("outcome");   // of the retained last command once it is back
    QTest::newRow("the terminal goes, its command unreported") << QByteArray() << "unconfirmed";
    QTest::newRow("the unit confirms, then the terminal goes")
        << QByteArray::fromHex("FA01050000FA01030100") << "confirmed";
}

void tst_MqttHubTopics::outcomesAreAcknowledgedAndOutliveAnOutage()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, outcome);
    Site site;
    QVERIFY(site.start());
    Terminal terminal = site.terminal(1);
    QVERIFY(terminal.slot > 0);
    const QString unit = site.unitTopic(terminal.slot, 1);
    QVERIFY(!site.engine.sendCommand(terminal.slot, 1, 0, QStringLiteral("test")).isEmpty());
    QVERIFY(terminal.receives(CommandBytes(1, 0)));
    QCOMPARE(
        Json(site.broker->last(unit + QStringLiteral("/last"))).value(QStringLiteral("outcome")),
        QStringLiteral("waiting"));
    site.broker->dropSession();
    if (!report.isEmpty()) {
        terminal.write(report);
        QVERIFY(QTest::qWaitFor([&] {
            const auto record = site.engine.deliveries().status(
                site.engine.connections().connectionId(terminal.slot), 1);
            return record && record->state == DeliveryTracker::State::Confirmed;
        }));
    }
    terminal.socket->disconnectFromHost();
    QVERIFY(QTest::qWaitFor(
        [&] { return site.engine.connections().connectionId(terminal.slot) == 0; }));
    // Back: the broker keeps what became of the command, not that it waits.
    site.broker->connectSession();
    QCOMPARE(
        Json(site.broker->last(unit + QStringLiteral("/last"))).value(QStringLiteral("outcome")),
        outcome);
    QCOMPARE(site.broker->last(unit + QStringLiteral("/availability")), QByteArray("offline"));
    // Outcomes, the last command and the confirmed state go acknowledged (QoS 1), the rest not.
    for (const FakeBrokerClient::Message& m : site.broker->published()) {
        const bool outcomeTopic =
            m.topic.endsWith(QStringLiteral("/result")) ||
            m.topic.endsWith(QStringLiteral("/last")) ||
            (m.topic.startsWith(unit) && m.topic.endsWith(QStringLiteral("/state")));
        QVERIFY2(m.qos == (outcomeTopic ? 1 : 0), qPrintable(m.topic));
    }
}

QTEST_GUILESS_MAIN(tst_MqttHubTopics)
#include "tst_mqtthubtopics.moc"
