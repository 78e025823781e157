#include "alarmsimulator.h"
#include "childprocess.h"
#include "linkprotocol.h"
#include "nameframe.h"
#include "programdirectory.h"
#include "programrun.h"
#include "reportingterminal.h"
#include "server/hubid.h"
#include "server/mosquittoclient.h"
#include "server/mqtthub.h"
#include "server/serverengine.h"
#include "server/serversettings.h"
#include "tcprelay.h"
#include "testbroker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>

namespace {
constexpr int WAIT = 20000; // milliseconds for anything that should happen
constexpr int RETRY = 200;  // milliseconds: the clients' first pause before they try again
// Must stay the last part of PREFIX: settingsFor() hands the hub the site alone, and the tests
// expect its topics under PREFIX. The siren ids in the discovery and restart tests also contain
// this name literally.
const QString SITE = QStringLiteral("test");
const QString PREFIX = QStringLiteral("quillon/test");

// The hub's MQTT warnings, kept while a test installs CaptureMqttWarnings.
QStringList g_mqttWarnings;
// Receives what qInstallMessageHandler() returned. CaptureMqttWarnings() calls it unchecked, so it
// must hold a handler by the time a message arrives.
QtMessageHandler g_previousHandler = nullptr;
// A plain function with its state in globals, because qInstallMessageHandler() takes a function
// pointer and has no place for a context object.
void CaptureMqttWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The category may be null in a message context, so it is tested before the comparison. Both
    // type and category must match: a warning from another part of the server does not count.
    if (type == QtWarningMsg && context.category &&
        qstrcmp(context.category, "quillon.server.mqtt") == 0)
        g_mqttWarnings << text;
    // Passed on whether or not it was kept, so the test log still shows every message.
    g_previousHandler(type, context, text);
}

// The hub's MQTT warnings while it lives: a failed attempt to reach the broker says so.
struct MqttWarnings
{
    MqttWarnings()
    {
        g_mqttWarnings.clear();
        g_previousHandler = qInstallMessageHandler(CaptureMqttWarnings);
    }
    ~MqttWarnings() { qInstallMessageHandler(g_previousHandler); }
    MqttWarnings(const MqttWarnings&) = delete;
    MqttWarnings& operator=(const MqttWarnings&) = delete;
    static bool waitForOne()
    {
        return QTest::qWaitFor([] { return !g_mqttWarnings.isEmpty(); }, WAIT);
    }
    static QString all() { return g_mqttWarnings.join(QLatin1Char('\n')); }
};

// "01 10 00 1A ..." as the simulator prints a frame, for command button 0 to 5.
QString SpacedFrame(int button)
{
    // button is the index into AlarmCommands() and is not checked here. storedText holds the frame
    // as hex digits without spaces.
    const QString text = AlarmCommands()[size_t(button)].storedText;
    QStringList pairs;
    // Cuts the digits into bytes of two characters: "011000" gives "01", "10", "00" and so "01 10
    // 00". The spacing has to match the simulator's output exactly, since the tests look for this
    // text with contains().
    for (int i = 0; i < text.size(); i += 2)
        pairs << text.mid(i, 2);
    return pairs.join(QLatin1Char(' '));
}

// The twelve bytes of command button 0 to 5 to unit, as a terminal receives them.
QByteArray CommandBytes(int unit, int button)
{
    return QByteArray::fromHex(Make_Command_Str(QString::number(unit), button).toLatin1());
}

// Anything that is not a JSON object becomes an empty object. Missing keys then read as "", 0 or
// false, so a check that must not accept a missing key needs another default, as in toBool(true).
QJsonObject Json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Builds a predicate for waitFor() that accepts a message by its "outcome" field. The key is
// captured by value because the predicate lives on after this call; a payload that is not JSON has
// no outcome and is passed over.
std::function<bool(const QByteArray&)> Outcome(const QString& key)
{
    return [key](const QByteArray& payload) {
        return Json(payload).value(QStringLiteral("outcome")).toString() == key;
    };
}

// The default Save.ini pointing at port, with exactly the given COM ports in use.
QByteArray SaveIniFor(quint16 port, const QList<int>& units, const QString& name)
{
    QFile file(QStringLiteral(DEFAULT_SAVE_INI_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    int section = 0;
    for (QByteArray& line : lines) {
        const QByteArray end = line.endsWith('\r') ? QByteArray("\r") : QByteArray();
        if (line.startsWith("[Com"))
            section = line.mid(4, line.indexOf(']') - 4).toInt();
        else if (line.startsWith("Enabled="))
            line = QByteArray("Enabled=") + (units.contains(section) ? "1" : "0") + end;
        else if (line.startsWith("Server_Port="))
            // The terminal's own name, in the file's code page.
            line = "Server_Port=" + QByteArray::number(port) + end +
                   "\nName=" + QByteArray(QStringEncoder("GBK")(name)) + end;
    }
    return lines.join('\n');
}

// The name the test's terminal number k (from 0) gives itself in its Save.ini.
QString TerminalName(int k)
{
    return QStringLiteral("测试终端%1").arg(k + 1);
}

// A headless quillon_terminal with one simulated unit per COM port in use.
struct TerminalUnderTest
{
    // Declared first and so destroyed last: the simulators and then the process go before the
    // directory they work in.
    ProgramDirectory directory;
    ChildProcess process;
    // Keyed by COM port number. operator[] would insert a null pointer for an unknown port, so
    // tests may only ask for ports they passed as used.
    std::map<int, std::unique_ptr<AlarmSimulator>> units;

    QString start(quint16 serverPort, const QList<int>& used, const QString& name)
    {
        QString error;
        if (!directory.create(QStringLiteral(TERMINAL_PATH), &error) ||
            !directory.writeFile(QStringLiteral("Save.ini"), SaveIniFor(serverPort, used, name),
                                 &error))
            return error;
        for (const int unit : used) {
            units[unit] = std::make_unique<AlarmSimulator>();
            if (!units[unit]->start(directory.path(), {unit}, &error))
                return error;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory.runtimeDirectory());
        environment.insert(QStringLiteral("XDG_STATE_HOME"), directory.path());
        if (!process.start(directory.programPath(), {QStringLiteral("--headless")}, environment,
                           directory.path()))
            return QStringLiteral("quillon_terminal did not start");
        return {};
    }
};

// What the broker keeps under prefix, topic by topic, as a new subscriber is told it.
std::optional<std::map<QString, QByteArray>> RetainedUnder(const TestBroker& broker,
                                                           const QString& prefix)
{
    TestSubscriber subscriber;
    QString error;
    if (!subscriber.start(broker, QStringLiteral("#"), &error))
        return std::nullopt;
    // Retained messages come before the subscriber's own probe, which start() waited for.
    std::map<QString, QByteArray> kept;
    for (const TestSubscriber::Message& message : subscriber.messages())
        if (message.retained && message.topic.startsWith(prefix + QLatin1Char('/')))
            kept[message.topic] = message.payload;
    return kept;
}
} // namespace

// The hub on the wire, with a real mosquitto broker: a command and its outcome from the broker
// to a real headless terminal's simulated unit and back, a command the broker kept, a lost
// broker, TLS and the programs themselves; where the terminal's program adds nothing, a
// reporting terminal of the test's own stands in. The hub's topics and payloads are
// tst_mqtthubtopics' table.
class tst_MqttHub : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls these two around each test and each row of its data, so every row gets a new
    // broker, engine and hub. cleanup() also runs after a failed test.
    void init();
    void cleanup();

    void unitCommandReachesItsUnit();
    void brokerRestartAndDownAtStart();
    void tlsWithPassword();
    void tlsBrokerOfTheSystemStoreComesBack();
    void brokerKeepsCommandsOfAShortAbsence();
    void forgetFromTheCommandLine();
    void eachFailureNamesItsCause_data();
    void eachFailureNamesItsCause();
    void tlsClientCertificate_data();
    void tlsClientCertificate();
    void programWithConfigFile_data();
    void programWithConfigFile();
    void secondServerOnTheConfigurationStaysOffTheBroker_data();
    void secondServerOnTheConfigurationStaysOffTheBroker();
    void secondServerOnTheSamePrefixPublishesNothing();
    void stopLeavesNoCommandWaiting_data();
    void stopLeavesNoCommandWaiting();
    void outcomeDuringABrokerOutageIsPublishedAfterIt();

private:
    QString startHub(const ServerSettings& settings);
    // Starts a terminal and waits for its announcement; its slot, or 0 on failure.
    int addTerminal(const QList<int>& used);
    // A terminal of the test's own named TerminalName(0) with units 1 to units, where no
    // terminal program is needed, once its name is settled; its slot, or 0 on failure.
    int addStandIn(int units);
    QString unitTopic(int slot, int unit) const;
    ServerSettings settingsFor(const TestBroker& broker) const;

    std::unique_ptr<TestBroker> m_brokerOwned;
    std::unique_ptr<TestSubscriber> m_subOwned;
    TestBroker* m_brokerPtr = nullptr;
    TestSubscriber* m_subPtr = nullptr;
    std::unique_ptr<ServerEngine> m_engine;
    std::unique_ptr<MqttHub> m_hub;
    std::vector<std::unique_ptr<TerminalUnderTest>> m_terminals;
    std::unique_ptr<ReportingTerminal> m_standIn;
    // One entry per logLine signal of the engine, with the text as argument 0. It records from
    // startHub() on, so it covers the whole test.
    std::unique_ptr<QSignalSpy> m_logLines;
};

ServerSettings tst_MqttHub::settingsFor(const TestBroker& broker) const
{
    // Everything not set here keeps its default; the TLS tests add the CA file, user and password
    // file themselves.
    ServerSettings settings;
    settings.mqttUrl = broker.url();
    settings.site = SITE;
    return settings;
}

QString tst_MqttHub::startHub(const ServerSettings& settings)
{
    m_engine = std::make_unique<ServerEngine>();
    m_logLines = std::make_unique<QSignalSpy>(m_engine.get(), &ServerEngine::logLine);
    m_engine->formLoad(false);
    m_engine->setPortText(QStringLiteral("0"));
    m_engine->Cmd_NIC_Listen_Click(QStringLiteral("127.0.0.1"));
    if (!m_engine->connections().isListening())
        return QStringLiteral("the server engine does not listen");
    QString error;
    m_hub = MqttHub::FromSettings(*m_engine, settings, &error);
    if (!m_hub)
        return QStringLiteral("no hub: ") + error;
    static_cast<MosquittoClient&>(m_hub->broker()).setFirstRetry(RETRY);
    m_hub->start();
    return {};
}

void tst_MqttHub::init()
{
    m_brokerOwned = std::make_unique<TestBroker>();
    m_subOwned = std::make_unique<TestSubscriber>();
    m_brokerPtr = m_brokerOwned.get();
    m_subPtr = m_subOwned.get();
    QString error;
    QVERIFY2(m_brokerPtr->start({}, &error), qPrintable(error));
    // "#" matches every ordinary topic. Subscribing before the hub exists means that its first
    // messages are seen as well.
    QVERIFY2(m_subPtr->start(*m_brokerPtr, QStringLiteral("#"), &error), qPrintable(error));
    const QString failed = startHub(settingsFor(*m_brokerPtr));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The test body starts only after the hub's status has travelled through the broker to the
    // subscriber, which proves that both are connected.
    QVERIFY(m_subPtr->waitFor(PREFIX + QStringLiteral("/status"), WAIT,
                              [](const QByteArray& p) { return p == "online"; }));
}

void tst_MqttHub::cleanup()
{
    m_terminals.clear();
    m_standIn.reset();
    m_hub.reset();
    m_logLines.reset();
    m_engine.reset();
    m_subOwned.reset();
    m_brokerOwned.reset();
}

int tst_MqttHub::addTerminal(const QList<int>& used)
{
    QSignalSpy announced(&m_engine->connections(), &ConnectionTable::alarmCountAnnounced);
    auto terminal = std::make_unique<TerminalUnderTest>();
    const QString failed = terminal->start(m_engine->connections().listeningPort(), used,
                                           TerminalName(int(m_terminals.size())));
    if (!failed.isEmpty()) {
        qWarning("%s", qPrintable(failed));
        return 0;
    }
    m_terminals.push_back(std::move(terminal));
    // Announced, and every unit's port open (the terminal's round opens them after that).
    TerminalUnderTest& started = *m_terminals.back();
    const bool ready = QTest::qWaitFor(
        [&] {
            return !announced.isEmpty() &&
                   m_engine->connections().isIdentified(announced.first().at(0).toInt()) &&
                   started.process.output().count(QStringLiteral("打开成功！")) >= used.size();
        },
        WAIT);
    if (!ready) {
        qWarning("%s", qPrintable(started.process.output()));
        return 0;
    }
    return announced.first().at(0).toInt();
}

int tst_MqttHub::addStandIn(int units)
{
    QSignalSpy announced(&m_engine->connections(), &ConnectionTable::alarmCountAnnounced);
    m_standIn = std::make_unique<ReportingTerminal>();
    if (!m_standIn->connectTo(m_engine->connections().listeningPort(), WAIT, units,
                              TerminalName(0)))
        return 0;
    const bool named = QTest::qWaitFor(
        [&] {
            return !announced.isEmpty() &&
                   m_engine->connections().isIdentified(announced.first().at(0).toInt());
        },
        WAIT);
    return named ? announced.first().at(0).toInt() : 0;
}

QString tst_MqttHub::unitTopic(int slot, int unit) const
{
    return PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(m_hub->terminalName(slot)) +
           QLatin1Char('/') + QString::number(unit);
}

void tst_MqttHub::unitCommandReachesItsUnit()
{
    const int slot = addTerminal({1, 2});
    QVERIFY(slot > 0);
    // The operator has unit 2 of this terminal picked: its state line follows the command.
    m_engine->pickSlot(slot);
    m_engine->pickUnit(2);
    const QString unit = unitTopic(slot, 2);
    QVERIFY(Publish(*m_brokerPtr, unit + QStringLiteral("/set"), "声音1"));

    const QString frame = m_terminals[0]->units[2]->waitForFrame(2, WAIT);
    QVERIFY2(frame.contains(SpacedFrame(2)), qPrintable(frame));
    const auto result = m_subPtr->waitFor(unit + QStringLiteral("/result"), WAIT);
    QVERIFY(result);
    QVERIFY(!result->retained);
    const QJsonObject outcome = Json(result->payload);
    QCOMPARE(outcome.value(QStringLiteral("outcome")).toString(), QStringLiteral("confirmed"));
    QCOMPARE(outcome.value(QStringLiteral("text")).toString(), QStringLiteral("已执行"));
    QCOMPARE(outcome.value(QStringLiteral("mode")).toString(), QStringLiteral("声音1"));
    QCOMPARE(outcome.value(QStringLiteral("unit")).toInt(), 2);
    QVERIFY(m_subPtr->waitFor(unit + QStringLiteral("/state"), WAIT,
                              [&](const QByteArray& p) { return p == "ON"; }));
    QVERIFY(m_subPtr->waitFor(unit + QStringLiteral("/last"), WAIT,
                              Outcome(QStringLiteral("confirmed"))));
    // A newcomer is told the state and the last command as the broker kept them, never a result
    // (a live subscriber sees no retain flag: only a newcomer tells what was retained).
    const auto keptNow = RetainedUnder(*m_brokerPtr, unit);
    QVERIFY(keptNow);
    QCOMPARE(keptNow->count(unit + QStringLiteral("/result")), size_t(0));
    QCOMPARE(keptNow->count(unit + QStringLiteral("/state")), size_t(1));
    QCOMPARE(keptNow->at(unit + QStringLiteral("/state")), QByteArray("ON"));
    QVERIFY(Outcome(QStringLiteral("confirmed"))(keptNow->at(unit + QStringLiteral("/last"))));
    // Unit 1 heard nothing.
    QVERIFY(m_terminals[0]->units[1]->takeFrames(1).isEmpty());
    // The log shows it like a press, with where it came from, and the state line follows.
    bool logged = false;
    for (const QList<QVariant>& line : *m_logLines)
        logged = logged || (line.at(0).toString().startsWith(QStringLiteral("←发送【FA0102")) &&
                            line.at(0).toString().contains(QStringLiteral("（来自MQTT ") + unit));
    QVERIFY2(logged, "no sent line naming the MQTT topic");
    QVERIFY2(m_engine->deliveryLine().startsWith(QStringLiteral("报警器2：已执行")),
             qPrintable(m_engine->deliveryLine()));

    // Published as retained while the hub was stopped: its lasting session hands it over as
    // kept across an absence of unknown length, the subscription again as retained; neither is
    // a command.
    m_hub->stop();
    QVERIFY(Publish(*m_brokerPtr, unit + QStringLiteral("/set"), "声音2", true));
    const int sentLines = int(m_logLines->size());
    m_hub->start();
    const auto kept = m_subPtr->waitFor(PREFIX + QStringLiteral("/error"), WAIT);
    QVERIFY(kept);
    QCOMPARE(Json(kept->payload).value(QStringLiteral("error")).toString(),
             QStringLiteral("stale_command"));
    const auto retained = m_subPtr->waitFor(PREFIX + QStringLiteral("/error"), WAIT);
    QVERIFY(retained);
    QCOMPARE(Json(retained->payload).value(QStringLiteral("error")).toString(),
             QStringLiteral("retained_command"));
    QCOMPARE(m_logLines->size(), sentLines + 2);
}

void tst_MqttHub::brokerRestartAndDownAtStart()
{
    const int slot = addStandIn(2);
    QVERIFY(slot > 0);
    const QString unit1 = unitTopic(slot, 1);
    m_subPtr->stop();
    m_brokerPtr->kill();
    // Meanwhile the terminals are served as before.
    QVERIFY(!m_engine->sendCommand(slot, 1, 0, QStringLiteral("test")).isEmpty());
    QCOMPARE(m_standIn->nextCommand(WAIT), CommandBytes(1, 0));
    QString error;
    QVERIFY2(m_brokerPtr->restart(&error), qPrintable(error));
    // The broker kept nothing (no persistence): all retained state is the hub's republishing.
    QVERIFY2(m_subPtr->start(*m_brokerPtr, QStringLiteral("#"), &error), qPrintable(error));
    QVERIFY(m_subPtr->waitFor(PREFIX + QStringLiteral("/status"), WAIT,
                              [](auto& p) { return p == "online"; }));
    QVERIFY(m_subPtr->waitFor(
        PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(TerminalName(0)) +
            QStringLiteral("/state"),
        WAIT, [](auto& p) { return Json(p).value(QStringLiteral("online")).toBool(); }));
    QVERIFY(m_subPtr->waitFor(QStringLiteral("homeassistant/siren/") +
                                  HubId::UnitId(SITE, TerminalName(0), 2) +
                                  QStringLiteral("/config"),
                              WAIT));
    // Subscribed again: a command goes through.
    QVERIFY(QTest::qWaitFor(
        [&] {
            Publish(*m_brokerPtr, unit1 + QStringLiteral("/set"), "flash");
            return m_standIn->nextCommand(1000) == CommandBytes(1, 4);
        },
        WAIT));
    QVERIFY(m_subPtr->waitFor(unit1 + QStringLiteral("/result"), WAIT,
                              Outcome(QStringLiteral("confirmed"))));

    // A broker that is not there when the hub starts: it connects once the broker comes.
    m_hub->stop();
    m_subPtr->stop();
    m_brokerPtr->kill();
    {
        MqttWarnings warnings;
        m_hub->start();
        QVERIFY(warnings.waitForOne());
        QVERIFY2(!m_hub->broker().isConnected(), qPrintable(warnings.all()));
    }
    QVERIFY2(m_brokerPtr->restart(&error), qPrintable(error));
    QVERIFY2(m_subPtr->start(*m_brokerPtr, QStringLiteral("#"), &error), qPrintable(error));
    QVERIFY(m_subPtr->waitFor(PREFIX + QStringLiteral("/status"), WAIT,
                              [](auto& p) { return p == "online"; }));
}

void tst_MqttHub::tlsWithPassword()
{
    // This test's own broker: TLS only, and a user with a password.
    m_hub.reset();
    m_subPtr->stop();
    m_brokerPtr->kill();
    TestBroker secure;
    QString error;
    QVERIFY2(secure.start({true, QStringLiteral("quillon"), QStringLiteral("s3cret pass")}, &error),
             qPrintable(error));
    TestSubscriber sub;
    QVERIFY2(sub.start(secure, QStringLiteral("#"), &error), qPrintable(error));
    QTemporaryDir dir;
    QFile passwordFile(dir.filePath(QStringLiteral("password")));
    QVERIFY(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write("s3cret pass\n");
    passwordFile.close();

    ServerSettings settings = settingsFor(secure);
    QVERIFY(settings.mqttUrl.startsWith(QStringLiteral("mqtts://127.0.0.1:")));
    settings.mqttCaFile = secure.caFile();
    settings.mqttUser = QStringLiteral("quillon");
    settings.mqttPasswordFile = passwordFile.fileName();
    m_hub = MqttHub::FromSettings(*m_engine, settings, &error);
    QVERIFY2(m_hub, qPrintable(error));
    m_hub->start();
    QVERIFY(sub.waitFor(PREFIX + QStringLiteral("/status"), WAIT,
                        [](auto& p) { return p == "online"; }));
    const int slot = addStandIn(1);
    QVERIFY(slot > 0);
    QVERIFY(Publish(secure, unitTopic(slot, 1) + QStringLiteral("/set"), "3"));
    QCOMPARE(m_standIn->nextCommand(WAIT), CommandBytes(1, 2));
    QVERIFY(sub.waitFor(unitTopic(slot, 1) + QStringLiteral("/result"), WAIT,
                        Outcome(QStringLiteral("confirmed"))));

    // A wrong password: never connected, and nothing blocks meanwhile.
    m_hub.reset();
    passwordFile.open(QIODevice::WriteOnly);
    passwordFile.write("wrong\n");
    passwordFile.close();
    m_hub = MqttHub::FromSettings(*m_engine, settings, &error);
    QVERIFY(m_hub);
    {
        MqttWarnings warnings;
        m_hub->start();
        QVERIFY(warnings.waitForOne());
        QVERIFY2(!m_hub->broker().isConnected(), qPrintable(warnings.all()));
        QVERIFY2(g_mqttWarnings.first().contains(QStringLiteral("cannot connect to mqtts://")),
                 qPrintable(warnings.all()));
    }
    QVERIFY(!m_engine->sendCommand(slot, 1, 5, QStringLiteral("test")).isEmpty());
    QCOMPARE(m_standIn->nextCommand(WAIT), CommandBytes(1, 5));
    m_standIn.reset();
    m_hub.reset();
    sub.stop();
    secure.kill();
}

void tst_MqttHub::tlsBrokerOfTheSystemStoreComesBack()
{
    // No CaFile: the system's authorities, here with the test's CA among them by OpenSSL's
    // own variable. Every retry must reach the broker again, not only the first attempt.
    m_hub.reset();
    m_subPtr->stop();
    m_brokerPtr->kill();
    TestBroker secure;
    QString error;
    QVERIFY2(secure.start({true, {}, {}, false}, &error), qPrintable(error));
    qputenv("SSL_CERT_FILE", QFile::encodeName(secure.caFile()));
    MosquittoClient::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = secure.port();
    options.tls = true;
    options.clientId = QStringLiteral("quillon_server-system-store");
    MosquittoClient client(options);
    client.setFirstRetry(RETRY);
    QSignalSpy connected(&client, &BrokerClient::connected);
    QSignalSpy failed(&client, &BrokerClient::disconnected);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, WAIT);
    // Killed: noticed at once (the figures go to the report, never into a verdict).
    QElapsedTimer clock;
    clock.start();
    secure.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!client.isConnected(), WAIT);
    qInfo("TLS broker killed: session lost after %lld ms", clock.elapsed());
    // Down for a while: the loss and then two retries fail before it is back.
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 3, WAIT);
    QVERIFY2(secure.restart(&error), qPrintable(error));
    clock.restart();
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, WAIT);
    qInfo("TLS broker back: connected again after %lld ms", clock.elapsed());
    client.stop();
    qunsetenv("SSL_CERT_FILE");
    secure.kill();
}

void tst_MqttHub::brokerKeepsCommandsOfAShortAbsence()
{
    // The hub's client on its lasting session; another client takes the session over for a
    // moment, as a lost link would end it, and a command is published meanwhile.
    MosquittoClient::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = m_brokerPtr->port();
    options.clientId = QStringLiteral("quillon_server-kept-test");
    const QString topic = PREFIX + QStringLiteral("/kept/set");
    MosquittoClient client(options);
    client.setFirstRetry(RETRY);
    QList<std::pair<QByteArray, bool>> arrived; // payload, whether the broker kept it
    QObject::connect(&client, &BrokerClient::connected, &client, [&] { client.subscribe(topic); });
    QObject::connect(&client, &BrokerClient::messageReceived, &client,
                     [&](const QString&, const QByteArray& payload, bool) {
                         arrived.append({payload, client.deliversKept()});
                         if (client.deliversKept())
                             qInfo("kept for %lld ms", client.keptFor());
                     });
    client.start();
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), WAIT);
    QVERIFY(Publish(*m_brokerPtr, topic, "before"));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 1, WAIT);
    QCOMPARE(arrived[0], (std::pair<QByteArray, bool>{"before", false}));
    QStringList takeover = m_brokerPtr->clientArguments();
    takeover << QStringLiteral("-i") << options.clientId << QStringLiteral("-c")
             << QStringLiteral("-q") << QStringLiteral("1") << QStringLiteral("-t") << topic
             << QStringLiteral("-E");
    QProcess other;
    other.start(QStringLiteral("mosquitto_sub"), takeover);
    QVERIFY(other.waitForFinished(WAIT));
    QTRY_VERIFY_WITH_TIMEOUT(!client.isConnected(), WAIT);
    QVERIFY(Publish(*m_brokerPtr, topic, "meanwhile"));
    // Back on its own: the kept command comes, known as kept, then new ones as new.
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 2, WAIT);
    QCOMPARE(arrived[1], (std::pair<QByteArray, bool>{"meanwhile", true}));
    QVERIFY(client.keptFor() >= 0 && client.keptFor() < WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(!client.deliversKept(), WAIT);
    QVERIFY(Publish(*m_brokerPtr, topic, "after"));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 3, WAIT);
    QCOMPARE(arrived[2], (std::pair<QByteArray, bool>{"after", false}));
    client.stop();
}

void tst_MqttHub::forgetFromTheCommandLine()
{
    const int slot = addStandIn(2);
    QVERIFY(slot > 0);
    const QString name = TerminalName(0);
    const QString config = QStringLiteral("homeassistant/siren/") + HubId::UnitId(SITE, name, 2) +
                           QStringLiteral("/config");
    QVERIFY(m_subPtr->waitFor(config, WAIT));
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment environment = ProgramEnvironment(dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    const QStringList arguments{QStringLiteral("--mqtt"),   m_brokerPtr->url(),
                                QStringLiteral("--site"),   SITE,
                                QStringLiteral("--forget"), name};
    const auto forget = [&] {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(SERVER_PATH), arguments);
        return tool.waitForFinished(WAIT) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    };
    // Still connected: the hub refuses, and its entities stay.
    QVERIFY(forget());
    const auto refused = m_subPtr->waitFor(PREFIX + QStringLiteral("/error"), WAIT);
    QVERIFY(refused);
    QCOMPARE(Json(refused->payload).value(QStringLiteral("error")).toString(),
             QStringLiteral("terminal_online"));
    // Gone: its entities leave Home Assistant and its topics the broker.
    m_standIn.reset();
    QVERIFY(m_subPtr->waitFor(PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(name) +
                                  QStringLiteral("/availability"),
                              WAIT, [](auto& p) { return p == "offline"; }));
    QVERIFY(forget());
    QVERIFY(m_subPtr->waitFor(config, WAIT, [](auto& p) { return p.isEmpty(); }));
    QVERIFY(m_subPtr->waitFor(PREFIX + QStringLiteral("/terminal/") + HubId::TopicLevel(name) +
                                  QStringLiteral("/state"),
                              WAIT, [](auto& p) { return p.isEmpty(); }));
}

void tst_MqttHub::eachFailureNamesItsCause_data()
{
    QTest::addColumn<QString>("broker"); // "none", "tls", "tls with a user"
    QTest::addColumn<QString>("caFile"); // "ca" or "leaf": a certificate that is no authority
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("cause");
    QTest::newRow("nothing listens") << "none"
                                     << ""
                                     << ""
                                     << "refused: nothing listens";
    QTest::newRow("certificate of no trusted authority")
        << "tls"
        << "leaf"
        << ""
        << "the broker's certificate is not trusted";
    QTest::newRow("wrong password") << "tls with a user"
                                    << "ca"
                                    << "wrong"
                                    << "not authorised";
}

void tst_MqttHub::eachFailureNamesItsCause()
{
    QFETCH(QString, broker);
    QFETCH(QString, caFile);
    QFETCH(QString, password);
    QFETCH(QString, cause);
    m_hub.reset();
    TestBroker own;
    MosquittoClient::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.clientId = QStringLiteral("quillon_server-causes");
    if (broker == QLatin1String("none")) {
        options.port = FreeLoopbackPort();
    } else {
        QString error;
        const bool user = broker.endsWith(QLatin1String("user"));
        QVERIFY2(own.start({true, user ? QStringLiteral("quillon") : QString(),
                            user ? QStringLiteral("right") : QString(), false},
                           &error),
                 qPrintable(error));
        options.port = own.port();
        options.tls = true;
        options.caFile = caFile == QLatin1String("ca") ? own.caFile() : own.clientCertFile();
        options.user = user ? QStringLiteral("quillon") : QString();
        options.password = password;
    }
    MqttWarnings warnings;
    MosquittoClient client(options);
    client.start();
    QVERIFY(warnings.waitForOne());
    QVERIFY(!client.isConnected());
    QVERIFY2(g_mqttWarnings.first().contains(QStringLiteral("cannot connect to")),
             qPrintable(warnings.all()));
    QVERIFY2(g_mqttWarnings.first().contains(cause), qPrintable(warnings.all()));
    client.stop();
}

void tst_MqttHub::tlsClientCertificate_data()
{
    QTest::addColumn<bool>("withCertificate");
    QTest::newRow("certificate of the broker's CA: connects") << true;
    QTest::newRow("no certificate: refused by the broker") << false;
}

void tst_MqttHub::tlsClientCertificate()
{
    // A broker that wants a client certificate signed by its CA.
    QFETCH(bool, withCertificate);
    m_hub.reset();
    m_subPtr->stop();
    m_brokerPtr->kill();
    TestBroker secure;
    QString error;
    QVERIFY2(secure.start({true, {}, {}, true}, &error), qPrintable(error));
    TestSubscriber sub;
    QVERIFY2(sub.start(secure, QStringLiteral("#"), &error), qPrintable(error));

    // Through the file: the two keys relative to it, as a site writes them.
    QTemporaryDir dir;
    QVERIFY(QFile::copy(secure.clientCertFile(), dir.filePath(QStringLiteral("hub.crt"))));
    QVERIFY(QFile::copy(secure.clientKeyFile(), dir.filePath(QStringLiteral("hub.key"))));
    QFile config(dir.filePath(QStringLiteral("quillon_server.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[MQTT]\nBroker=" + secure.url().toUtf8() + "\nSite=" + SITE.toUtf8() +
                 "\nCaFile=" + secure.caFile().toUtf8() + "\n");
    if (withCertificate)
        config.write("CertFile=hub.crt\nKeyFile=hub.key\n");
    config.close();
    const std::optional<ServerSettings> settings =
        ServerSettings::Load(config.fileName(), true, &error);
    QVERIFY2(settings, qPrintable(error));

    MqttWarnings warnings;
    m_hub = MqttHub::FromSettings(*m_engine, *settings, &error);
    QVERIFY2(m_hub, qPrintable(error));
    m_hub->start();
    if (withCertificate) {
        QVERIFY2(sub.waitFor(PREFIX + QStringLiteral("/status"), WAIT,
                             [](auto& p) { return p == "online"; }),
                 qPrintable(warnings.all()));
        const int slot = addStandIn(1);
        QVERIFY(slot > 0);
        QVERIFY(Publish(secure, unitTopic(slot, 1) + QStringLiteral("/set"), "3"));
        QCOMPARE(m_standIn->nextCommand(WAIT), CommandBytes(1, 2));
        QVERIFY(sub.waitFor(unitTopic(slot, 1) + QStringLiteral("/result"), WAIT,
                            Outcome(QStringLiteral("confirmed"))));
    } else {
        // The broker ends the handshake: never connected, and the log says it could not.
        QVERIFY(warnings.waitForOne());
        QVERIFY(!m_hub->broker().isConnected());
        QVERIFY(sub.take(PREFIX + QStringLiteral("/status")).isEmpty());
        QVERIFY2(g_mqttWarnings.first().contains(QStringLiteral("cannot connect to mqtts://")),
                 qPrintable(warnings.all()));
    }
    m_standIn.reset();
    m_hub.reset();
    sub.stop();
    secure.kill();
}

void tst_MqttHub::programWithConfigFile_data()
{
    QTest::addColumn<bool>("headless");
    QTest::addColumn<bool>("killed"); // else SIGTERM
    QTest::newRow("headless, killed: the last will") << true << true;
    QTest::newRow("headless, SIGTERM: offline on its way out") << true << false;
    QTest::newRow("window listening at start, killed") << false << true;
}

void tst_MqttHub::programWithConfigFile()
{
    // The program itself: file settings with an option over them, listening at start, the hub.
    QFETCH(bool, headless);
    QFETCH(bool, killed);
    // The in-process hub steps aside so that the child program's hub is the one under test.
    m_hub.reset();
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    // The port goes into the file before the program starts, so it must be known in advance; port
    // 0, as in startHub(), would leave the test not knowing where to look.
    const quint16 port = FreeLoopbackPort();
    QVERIFY(port != 0);
    QFile config(dir.filePath(QStringLiteral("server.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // "Site=fromfile" is there to be overruled by the --site option below: status must appear
    // under "quillon/cli" and never under "quillon/fromfile".
    config.write("[Server]\nPort=" + QByteArray::number(port) +
                 "\nListenAtStart=true\n[MQTT]\nBroker=" + m_brokerPtr->url().toUtf8() +
                 "\nSite=fromfile\n");
    config.close();
    // The window row runs on Qt's offscreen platform, so it needs no display.
    QProcessEnvironment environment =
        ProgramEnvironment(dir.path(), headless ? QString() : QStringLiteral("offscreen"));
    // Points the program's configuration lookup at the test's directory, away from the settings of
    // the user running the test.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    QStringList arguments{QStringLiteral("--config"), config.fileName(), QStringLiteral("--site"),
                          QStringLiteral("cli")};
    if (headless)
        arguments.prepend(QStringLiteral("--headless"));
    ChildProcess server;
    QVERIFY(server.start(QStringLiteral(SERVER_PATH), arguments, environment));
    QVERIFY2(m_subPtr->waitFor(QStringLiteral("quillon/cli/status"), WAIT,
                               [](auto& p) { return p == "online"; }),
             qPrintable(server.output()));
    // The online status shows only that the hub runs; this checks that ListenAtStart and the port
    // from the file took effect as well.
    QVERIFY2(WaitUntilListening(port, WAIT), "the server does not listen on the file's port");
    if (killed) {
        server.kill(); // no goodbye: the broker sends the last will
    } else {
        ::kill(pid_t(server.pid()), SIGTERM);
        // After SIGTERM the program has to end by itself within the time limit.
        QVERIFY(server.waitForEnd(WAIT));
    }
    // Both endings must leave "offline" behind, sent by the broker after a kill and by the program
    // itself after SIGTERM.
    QVERIFY2(m_subPtr->waitFor(QStringLiteral("quillon/cli/status"), WAIT,
                               [](auto& p) { return p == "offline"; }),
             qPrintable(server.output()));
    QVERIFY(m_subPtr->take(QStringLiteral("quillon/fromfile/status")).isEmpty());
}

void tst_MqttHub::secondServerOnTheConfigurationStaysOffTheBroker_data()
{
    QTest::addColumn<bool>("headless");
    QTest::newRow("headless: refused with status 2") << true;
    QTest::newRow("window: refused in a box") << false;
}

void tst_MqttHub::secondServerOnTheConfigurationStaysOffTheBroker()
{
    QFETCH(bool, headless);
    m_hub.reset();
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    const quint16 port = FreeLoopbackPort();
    QFile config(dir.filePath(QStringLiteral("server.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Server]\nPort=" + QByteArray::number(port) +
                 "\nListenAtStart=true\n[MQTT]\nBroker=" + m_brokerPtr->url().toUtf8() +
                 "\nSite=held\n");
    config.close();
    const QString status = QStringLiteral("quillon/held/status");
    QProcessEnvironment environment = ProgramEnvironment(dir.path());
    ChildProcess service;
    QVERIFY(
        service.start(QStringLiteral(SERVER_PATH),
                      {QStringLiteral("--headless"), QStringLiteral("--config"), config.fileName()},
                      environment));
    QVERIFY2(m_subPtr->waitFor(status, WAIT, [](auto& p) { return p == "online"; }),
             qPrintable(service.output()));
    QVERIFY(WaitUntilListening(port, WAIT));

    // The same file again, as the menu's window or a second service would open it.
    QProcess second;
    second.setProcessEnvironment(
        ProgramEnvironment(dir.path(), headless ? QString() : QStringLiteral("offscreen")));
    QStringList arguments{QStringLiteral("--config"), config.fileName()};
    if (headless)
        arguments.prepend(QStringLiteral("--headless"));
    second.start(QStringLiteral(SERVER_PATH), arguments);
    QVERIFY(second.waitForStarted(WAIT));
    const QString held =
        QStringLiteral("a running server holds the configuration ") + config.fileName();
    QByteArray said;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     said += second.readAllStandardError();
                     return said.contains(held.toUtf8());
                 },
                 WAIT),
             said.constData());
    if (headless) {
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(WAIT));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 2);
    } else {
        // Its box waits for the operator; the broker never heard of it.
        QTest::qWait(1000);
        QCOMPARE(second.state(), QProcess::Running);
        // A stop signal ends it in its box, with the same status.
        second.terminate();
        QVERIFY(second.waitForFinished(WAIT));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 2);
    }
    // The service's status stays online: nothing said offline over it.
    QVERIFY(m_subPtr->sync(*m_brokerPtr));
    for (const TestSubscriber::Message& message : m_subPtr->take(status))
        QVERIFY2(message.payload == "online", message.payload.constData());
    QVERIFY(service.running());
    QVERIFY(service.stop());
}

void tst_MqttHub::secondServerOnTheSamePrefixPublishesNothing()
{
    // Two headless servers, each with a directory and port of its own, by mistake on one site.
    m_hub.reset();
    const auto serverArguments = [this](quint16 port) {
        return QStringList{QStringLiteral("--headless"), QStringLiteral("--port"),
                           QString::number(port),        QStringLiteral("--mqtt"),
                           m_brokerPtr->url(),           QStringLiteral("--site"),
                           QStringLiteral("twice")};
    };
    const QString prefix = QStringLiteral("quillon/twice");
    const QString status = prefix + QStringLiteral("/status");
    const QString instanceTopic = prefix + QStringLiteral("/instance");
    PrivateDirectory firstDir;
    PrivateDirectory secondDir;
    QVERIFY(firstDir.isValid() && secondDir.isValid());
    const quint16 firstPort = FreeLoopbackPort();
    ChildProcess first;
    QVERIFY(first.start(QStringLiteral(SERVER_PATH), serverArguments(firstPort),
                        ProgramEnvironment(firstDir.path())));
    QVERIFY2(m_subPtr->waitFor(status, WAIT, [](auto& p) { return p == "online"; }),
             qPrintable(first.output()));
    QVERIFY2(WaitUntilListening(firstPort, WAIT), qPrintable(first.output()));
    // A terminal of the first, so that it has topics of terminals and units too.
    ReportingTerminal terminal;
    QVERIFY(terminal.connectTo(firstPort, WAIT, 2, TerminalName(0)));
    QVERIFY2(m_subPtr->waitFor(prefix + QStringLiteral("/terminal/") +
                                   HubId::TopicLevel(TerminalName(0)) +
                                   QStringLiteral("/2/availability"),
                               WAIT, [](auto& p) { return p == "online"; }),
             qPrintable(first.output()));
    const auto before = RetainedUnder(*m_brokerPtr, prefix);
    QVERIFY(before);
    const QString firstInstance =
        Json(before->at(instanceTopic)).value(QStringLiteral("instance")).toString();
    QVERIFY2(!QUuid::fromString(firstInstance).isNull(), before->at(instanceTopic).constData());
    QCOMPARE(before->at(status), QByteArray("online"));
    m_subPtr->take(prefix + QStringLiteral("/#"));
    const qsizetype seenBefore = m_subPtr->messages().size();

    // The second sees the first online there: one error naming both, and no hub.
    const quint16 secondPort = FreeLoopbackPort();
    ChildProcess second;
    QVERIFY(second.start(QStringLiteral(SERVER_PATH), serverArguments(secondPort),
                         ProgramEnvironment(secondDir.path())));
    const QString refusal =
        QStringLiteral("another server (instance %1 on host ").arg(firstInstance);
    QVERIFY2(QTest::qWaitFor([&] { return second.output().contains(refusal); }, WAIT),
             qPrintable(second.output()));
    QVERIFY2(second.output().contains(QStringLiteral("under the topic prefix ") + prefix),
             qPrintable(second.output()));
    // It goes on without MQTT: its terminals still reach it.
    QVERIFY2(WaitUntilListening(secondPort, WAIT), qPrintable(second.output()));
    QVERIFY(second.running());
    // Nothing under the prefix came from it, and the broker keeps exactly what it kept.
    const QList<TestSubscriber::Message> since = m_subPtr->messages().mid(seenBefore);
    for (const TestSubscriber::Message& message : since)
        QVERIFY2(!message.topic.startsWith(prefix + QLatin1Char('/')),
                 qPrintable(message.topic + QLatin1Char(' ') + message.payload));
    const auto after = RetainedUnder(*m_brokerPtr, prefix);
    QVERIFY(after);
    QCOMPARE(*after, *before);
    QVERIFY(second.stop());
    // Stopping it said nothing either: the last will is not sent on a clean leave.
    QCOMPARE(RetainedUnder(*m_brokerPtr, prefix).value_or(std::map<QString, QByteArray>{}),
             *before);

    // The first killed and started again on its own session: its earlier run is no other.
    first.kill();
    QVERIFY(first.start(QStringLiteral(SERVER_PATH), serverArguments(firstPort),
                        ProgramEnvironment(firstDir.path())));
    QVERIFY2(m_subPtr->waitFor(instanceTopic, WAIT,
                               [&](auto& p) {
                                   const QString id =
                                       Json(p).value(QStringLiteral("instance")).toString();
                                   return !id.isEmpty() && id != firstInstance;
                               }),
             qPrintable(first.output()));
    QVERIFY2(m_subPtr->waitFor(status, WAIT, [](auto& p) { return p == "online"; }),
             qPrintable(first.output()));
    QVERIFY(first.stop());
}

void tst_MqttHub::stopLeavesNoCommandWaiting_data()
{
    // What happens half a second into the stream, before SIGTERM ends the server at one second.
    QTest::addColumn<QString>("discoveryAfterReload"); // empty: no SIGHUP
    QTest::newRow("SIGTERM") << QString();
    QTest::newRow("SIGHUP, nothing changed, then SIGTERM") << QStringLiteral("homeassistant");
    QTest::newRow("SIGHUP that makes a new hub, then SIGTERM") << QStringLiteral("elsewhere");
}

void tst_MqttHub::stopLeavesNoCommandWaiting()
{
    // The headless program, a terminal that announces two units and never reports, and a peer
    // that never announces but sends health frames: a stream of 100 site commands a second that
    // goes on while the server reloads and stops.
    QFETCH(QString, discoveryAfterReload);
    constexpr int STREAM_EVERY = 10; // milliseconds: 100 commands a second
    constexpr int RELOAD_AT = 500;   // milliseconds into the stream
    constexpr int STOP_AT = 1000;    // milliseconds into the stream
    constexpr int STREAM_FOR = 1250; // milliseconds: it goes on past the stop
    constexpr int IN_FLIGHT = 25;    // commands to each unit before the stop at the least
    m_hub.reset();
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    const quint16 port = FreeLoopbackPort();
    QVERIFY(port != 0);
    const QString config = dir.filePath(QStringLiteral("server.conf"));
    const auto writeConfig = [&](const QString& discovery) {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(QStringLiteral("[Server]\nPort=%1\n[MQTT]\nBroker=%2\nSite=stop\n"
                                         "DiscoveryPrefix=%3\n")
                              .arg(port)
                              .arg(m_brokerPtr->url(), discovery)
                              .toUtf8()) > 0;
    };
    QVERIFY(writeConfig(QStringLiteral("homeassistant")));
    ChildProcess server;
    QVERIFY(server.start(QStringLiteral(SERVER_PATH),
                         {QStringLiteral("--headless"), QStringLiteral("--config"), config},
                         ProgramEnvironment(dir.path())));
    QVERIFY2(m_subPtr->waitFor(QStringLiteral("quillon/stop/status"), WAIT,
                               [](auto& p) { return p == "online"; }),
             qPrintable(server.output()));
    QVERIFY2(WaitUntilListening(port, WAIT), qPrintable(server.output()));
    QTcpSocket forger;
    forger.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(forger.waitForConnected(WAIT));
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(terminal.waitForConnected(WAIT));
    QByteArray frames;
    connect(&terminal, &QTcpSocket::readyRead, this, [&] { frames += terminal.readAll(); });
    terminal.write(QByteArray::fromHex("FA010102") +
                   NameFrame::Make({QStringLiteral("不应答终端"), {}}));
    // The terminal's second unit is on the broker: the announcement was read.
    const auto secondUnitOnline = [this] {
        for (const TestSubscriber::Message& m : m_subPtr->messages())
            if (m.topic.startsWith(QStringLiteral("quillon/stop/terminal/")) &&
                m.topic.endsWith(QStringLiteral("/2/availability")) && m.payload == "online")
                return true;
        return false;
    };
    QVERIFY2(QTest::qWaitFor(secondUnitOnline, WAIT), qPrintable(server.output()));
    // Lost units that were never announced, and from a connection that never announced.
    const QByteArray lost = QByteArray::fromHex("FA01040101FA01040201FA01040501FA01040801");
    forger.write(lost.repeated(50));
    terminal.write(QByteArray::fromHex("FA01040501FA01040602"));

    // One publisher for the whole stream, a message for each line it reads.
    QProcess publisher;
    publisher.start(QStringLiteral("mosquitto_pub"),
                    m_brokerPtr->clientArguments()
                        << QStringLiteral("-q") << QStringLiteral("1") << QStringLiteral("-t")
                        << QStringLiteral("quillon/stop/set") << QStringLiteral("-l"));
    QVERIFY2(publisher.waitForStarted(WAIT), qPrintable(publisher.errorString()));
    QTimer stream;
    connect(&stream, &QTimer::timeout, &publisher, [&] { publisher.write("3\n"); });
    QElapsedTimer clock;
    clock.start();
    stream.start(STREAM_EVERY);
    bool reloaded = false;
    QVERIFY(QTest::qWaitFor([&] { return clock.elapsed() >= RELOAD_AT; }, WAIT));
    if (!discoveryAfterReload.isEmpty()) {
        QVERIFY(writeConfig(discoveryAfterReload));
        ::kill(pid_t(server.pid()), SIGHUP);
        reloaded = true;
    }
    QVERIFY(QTest::qWaitFor([&] { return clock.elapsed() >= STOP_AT; }, WAIT));
    ::kill(pid_t(server.pid()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return clock.elapsed() >= STREAM_FOR; }, WAIT));
    stream.stop();
    publisher.closeWriteChannel();
    QVERIFY(publisher.waitForFinished(WAIT));
    QVERIFY(server.waitForEnd(WAIT));
    const QString output = server.output();
    QCOMPARE(output.contains(QStringLiteral("configuration reloaded")), reloaded);
    QVERIFY(QTest::qWaitFor([&] { return terminal.state() == QAbstractSocket::UnconnectedState; },
                            WAIT));
    frames += terminal.readAll();

    // The commands the terminal was sent, per unit: each of them in flight at the stop.
    QVERIFY2(frames.size() % LinkFrame::COMMAND_BYTES == 0, frames.toHex(' ').constData());
    std::map<int, int> sent;
    for (qsizetype at = 0; at < frames.size(); at += LinkFrame::COMMAND_BYTES)
        ++sent[CommandUnit(QByteArrayView(frames).sliced(at, LinkFrame::COMMAND_BYTES))];
    QCOMPARE(sent.count(0), size_t(0));
    QVERIFY2(sent[1] >= IN_FLIGHT && sent[2] >= IN_FLIGHT,
             qPrintable(QStringLiteral("%1 and %2 commands").arg(sent[1]).arg(sent[2])));
    // Exactly one outcome told for each, none of them waiting.
    std::map<int, int> told;
    for (const TestSubscriber::Message& m : m_subPtr->messages()) {
        if (!m.topic.startsWith(QStringLiteral("quillon/stop/terminal/")) ||
            !m.topic.endsWith(QStringLiteral("/result")))
            continue;
        const QJsonObject result = Json(m.payload);
        QVERIFY2(result.value(QStringLiteral("outcome")).toString() != QStringLiteral("waiting"),
                 m.payload.constData());
        ++told[result.value(QStringLiteral("unit")).toInt()];
    }
    QCOMPARE(told[1], sent[1]);
    QCOMPARE(told[2], sent[2]);

    // What the broker keeps now, as a newcomer reads it.
    TestSubscriber later;
    QString error;
    QVERIFY2(later.start(*m_brokerPtr, QStringLiteral("#"), &error), qPrintable(error));
    const std::optional<TestSubscriber::Message> status =
        later.waitFor(QStringLiteral("quillon/stop/status"), WAIT);
    QVERIFY(status);
    QCOMPARE(status->payload, QByteArray("offline"));
    int lasts = 0;
    for (const TestSubscriber::Message& m : later.messages()) {
        if (!m.retained || !m.topic.startsWith(QStringLiteral("quillon/stop/")))
            continue;
        // Every terminal is offline, the one with units as the one without.
        if (m.topic.endsWith(QStringLiteral("/availability")))
            QVERIFY2(m.payload == "offline", qPrintable(m.topic));
        if (m.topic.endsWith(QStringLiteral("/last"))) {
            ++lasts;
            QCOMPARE(Json(m.payload).value(QStringLiteral("outcome")).toString(),
                     QStringLiteral("unconfirmed"));
        }
        // No unit's line is lost, busy or absent: none of those frames was believed.
        if (m.topic.endsWith(QStringLiteral("/health")))
            QVERIFY2(m.payload == "unknown", qPrintable(m.topic + QLatin1Char(' ') + m.payload));
    }
    QCOMPARE(lasts, 2);
    QVERIFY2(!output.contains(QStringLiteral("串口断开")), qPrintable(output));
}

void tst_MqttHub::outcomeDuringABrokerOutageIsPublishedAfterIt()
{
    // The hub reaches the broker through a relay that is cut: the broker keeps its retained
    // topics, and a command settles while the hub cannot tell it.
    m_hub.reset();
    TcpRelay relay;
    QVERIFY(relay.listen(m_brokerPtr->port()));
    ServerSettings settings = settingsFor(*m_brokerPtr);
    settings.mqttUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(relay.port());
    const QString failed = startHub(settings);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // No names come from the terminal below: its name is its address a moment after it announced.
    m_engine->connections().setNamesWait(100);
    QVERIFY(QTest::qWaitFor([&] { return m_hub->broker().isConnected(); }, WAIT));
    // A terminal that announces one unit and never reports.
    QSignalSpy announced(&m_engine->connections(), &ConnectionTable::alarmCountAnnounced);
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, m_engine->connections().listeningPort());
    QVERIFY(terminal.waitForConnected(WAIT));
    terminal.write(QByteArray::fromHex("FA010101"));
    QVERIFY(QTest::qWaitFor([&] { return !announced.isEmpty(); }, WAIT));
    const int slot = announced.first().at(0).toInt();
    // An older terminal's stand-in: its topics come once its name (its address) is settled.
    QVERIFY(QTest::qWaitFor([&] { return m_engine->connections().isIdentified(slot); }, WAIT));
    const QString last = unitTopic(slot, 1) + QStringLiteral("/last");
    QVERIFY(!m_engine->sendCommand(slot, 1, 3, QStringLiteral("test")).isEmpty());
    QVERIFY(m_subPtr->waitFor(last, WAIT, Outcome(QStringLiteral("waiting"))));

    relay.cut();
    QVERIFY(QTest::qWaitFor([&] { return !m_hub->broker().isConnected(); }, WAIT));
    terminal.disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return m_engine->connections().connectionId(slot) == 0; }));
    QVERIFY(relay.resume());
    // Back: the broker is told what became of the command.
    QVERIFY2(m_subPtr->waitFor(last, WAIT, Outcome(QStringLiteral("unconfirmed"))),
             qPrintable(QString::fromUtf8(m_subPtr->last(last))));
    QCOMPARE(m_subPtr->last(unitTopic(slot, 1) + QStringLiteral("/availability")),
             QByteArray("offline"));
}

// Runs on QCoreApplication, so the test needs no display; the window in the last test belongs to a
// child process. The include below is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(tst_MqttHub)
#include "tst_mqtthub.moc"
