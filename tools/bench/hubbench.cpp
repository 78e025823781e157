#include "hubbench.h"

#include "benchclock.h"
#include "healthreport.h"
#include "linkprotocol.h"
#include "modbuscrc.h"
#include "procstats.h"
#include "samplestats.h"
#include "server/hubid.h"
#include "server/mosquittoclient.h"
#include "server/mqtthub.h"
#include "server/serverengine.h"
#include "server/serverhistory.h"
#include "server/serversettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int FRAME_BYTES = 9;
constexpr int START_WAIT = 60000;   // milliseconds for all terminals to announce
constexpr int PORTS_OPEN_MS = 7000; // the terminals' serial round runs every 5 s
constexpr int OUTCOME_WAIT = 10000;
// The first six bytes of the reply, naming register 0x001A (26) and a count of one; unitReadable()
// appends the two CRC bytes, which makes eight.
const QByteArray WRITE_HEADER = QByteArray::fromHex("0110001A0001");

// Port 0 lets the system choose. The probe closes on return, as it must before another program can
// listen there, so the number is not reserved for the caller.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs the event loop until done() or ms milliseconds.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with ms
    // at 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Returns as soon as nothing is pending, so the loop spins instead of sleeping: done() is
        // tested again promptly, at the cost of a busy core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps handling events for the whole time, so units go on being read and answered; a plain sleep
// would stall them.
void Pause(int ms)
{
    WaitUntil([] { return false; }, ms);
}

QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

QByteArray SaveIni(quint16 port, int units)
{
    // Each terminal its own name, as a site gives them.
    static int made = 0;
    QByteArray ini = "[System]\r\nSoftname=bench\r\nDeveloper=bench\r\nServer_IP=127.0.0.1\r\n"
                     "Server_Port=" +
                     QByteArray::number(port) + "\r\nName=bench-" + QByteArray::number(++made) +
                     "\r\n";
    for (int com = 1; com <= 8; ++com)
        ini += "[Com" + QByteArray::number(com) + "]\r\nEnabled=" + (com <= units ? "1" : "0") +
               "\r\nCom_Num=" + QByteArray::number(com) + "\r\nCom_Bps=9600\r\n";
    return ini;
}

QString Ms(double ms)
{
    return QString::number(ms, 'f', 3) + QStringLiteral(" ms");
}
} // namespace

HubBench::HubBench() = default;

// Stops the servers, then the terminals, and the broker they talk through last. Each process gets
// up to 3 seconds to end, so a hung one delays the exit but does not block it.
HubBench::~HubBench()
{
    for (auto& server : m_servers) {
        server->terminate();
        server->waitForFinished(3000);
    }
    for (auto& terminal : m_terminals) {
        terminal->process->terminate();
        terminal->process->waitForFinished(3000);
    }
    if (m_broker.state() != QProcess::NotRunning) {
        m_broker.kill();
        m_broker.waitForFinished(3000);
    }
}

bool HubBench::startBroker(QString* error)
{
    m_brokerPort = FreePort();
    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The settings keep the broker from distorting the figures: nothing is stored between runs,
    // small messages are not held back by Nagle's algorithm, and the long queue leaves room for
    // bursts. It listens on loopback only.
    config.write("persistence false\nuser root\nset_tcp_nodelay true\nmax_queued_messages "
                 "100000\nlistener " +
                 QByteArray::number(m_brokerPort) + " 127.0.0.1\nallow_anonymous true\n");
    config.close();
    m_broker.setStandardOutputFile(QProcess::nullDevice());
    m_broker.setStandardErrorFile(QProcess::nullDevice());
    m_broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config.fileName()});
    // A started process is not yet a listening one, so each round tries a real connection with a
    // fresh socket, for up to 10 seconds.
    const bool up = WaitUntil(
        [this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_brokerPort);
            return probe.waitForConnected(100);
        },
        10000);
    if (!up)
        *error = QStringLiteral("mosquitto does not listen");
    return up;
}

// Plays the serial unit: cuts what arrived into 9-byte frames by length alone, without looking at
// the content, and acknowledges each one. Of 20 waiting bytes, two frames are counted and 2 bytes
// stay for the next call.
void HubBench::unitReadable(Unit& unit)
{
    // Taken before the read, so that neither draining nor answering adds to the measured time.
    // Frames cut in the same call share this stamp.
    const std::int64_t now = BenchClock::nowNs();
    unit.pty->drain(&unit.received);
    while (unit.received.size() >= FRAME_BYTES) {
        unit.received.remove(0, FRAME_BYTES);
        ++unit.frames;
        unit.lastFrameNs = now;
        // The unit's answer to a register write, at once.
        QByteArray reply = WRITE_HEADER;
        const quint16 crc = Crc16Modbus(reply);
        // Modbus RTU sends the CRC with its low byte first.
        reply.append(char(crc & 0xFF));
        reply.append(char(crc >> 8));
        if (::write(unit.pty->master(), reply.constData(), size_t(reply.size())) < 0)
            std::perror("pty write");
    }
}

// Gives the terminal a directory of its own with a program copy, Save.ini and COM links, so that
// many can run side by side. All of it must be in place before the process starts. A terminal
// joins m_terminals only once its process runs; on an earlier failure the local objects are
// dropped.
bool HubBench::startTerminal(quint16 serverPort, int units, QString* error)
{
    auto terminal = std::make_unique<Terminal>();
    terminal->dir = std::make_unique<QTemporaryDir>();
    const QString dir = terminal->dir->path();
    const QString program = dir + QStringLiteral("/quillon_terminal");
    if (!QFile::copy(QStringLiteral(TERMINAL_PATH), program)) {
        *error = QStringLiteral("cannot copy quillon_terminal");
        return false;
    }
    QFile ini(dir + QStringLiteral("/Save.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(SaveIni(serverPort, units));
    ini.close();
    for (int com = 1; com <= units; ++com) {
        auto unit = std::make_unique<Unit>();
        unit->pty = std::make_unique<PtyUnit>();
        if (!unit->pty->open(error) ||
            !unit->pty->link(dir + QStringLiteral("/COM%1").arg(com), error))
            return false;
        // The callback keeps this pointer. It stays valid when the unit moves into the vector,
        // because the Unit itself lives on the heap and only its owner moves.
        Unit* raw = unit.get();
        raw->notifier = new QSocketNotifier(raw->pty->master(), QSocketNotifier::Read);
        QObject::connect(raw->notifier, &QSocketNotifier::activated,
                         [this, raw] { unitReadable(*raw); });
        terminal->units.push_back(std::move(unit));
    }
    QDir(dir).mkdir(QStringLiteral("runtime"));
    // Qt expects the runtime directory to be accessible to its owner alone.
    QFile::setPermissions(dir + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillon.*.info=false"));
    terminal->process = std::make_unique<QProcess>();
    terminal->process->setProcessEnvironment(environment);
    terminal->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    terminal->process->setStandardOutputFile(QProcess::nullDevice());
    terminal->process->start(program, {QStringLiteral("--headless")});
    // Shows only that the process runs. Whether it has reached its server is for the callers to
    // find out, from its announcement.
    if (!terminal->process->waitForStarted(5000)) {
        *error = QStringLiteral("quillon_terminal did not start");
        return false;
    }
    m_terminals.push_back(std::move(terminal));
    return true;
}

// Starts a server that listens for terminals on port and reaches the broker by URL. The site name
// is what site() later addresses it by, as in quillon/bench1/set. The caller owns the process;
// null means that it did not start.
std::unique_ptr<QProcess> HubBench::startServer(quint16 port, const QString& site, QString* error)
{
    auto server = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillon.*.info=false"));
    server->setProcessEnvironment(environment);
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->setStandardOutputFile(QProcess::nullDevice());
    server->start(QStringLiteral(SERVER_PATH),
                  {QStringLiteral("--headless"), QStringLiteral("--port"), QString::number(port),
                   QStringLiteral("--mqtt"),
                   QStringLiteral("mqtt://127.0.0.1:%1").arg(m_brokerPort),
                   QStringLiteral("--site"), site});
    if (!server->waitForStarted(5000)) {
        *error = QStringLiteral("quillon_server did not start");
        return nullptr;
    }
    return server;
}

// A running total over the current terminals, so callers take a reading before and after and use
// the difference.
qint64 HubBench::framesSoFar() const
{
    qint64 frames = 0;
    for (const auto& terminal : m_terminals)
        for (const auto& unit : terminal->units)
            frames += unit->frames;
    return frames;
}

bool HubBench::latency(bool history, QString* error)
{
    // The server in this process: its engine's press and the hub, one terminal with one unit.
    ServerEngine engine;
    std::unique_ptr<ServerHistory> kept;
    if (history) {
        HistoryLocation where;
        where.path = m_dir.filePath(QStringLiteral("latency-history.sqlite"));
        kept = std::make_unique<ServerHistory>(engine, where, HistoryStore::Options{});
        kept->start();
    }
    engine.formLoad(false);
    engine.setPortText(QStringLiteral("0"));
    engine.Cmd_NIC_Listen_Click(QStringLiteral("127.0.0.1"));
    ServerSettings settings;
    settings.mqttUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(m_brokerPort);
    settings.site = QStringLiteral("latency");
    settings.discoveryPrefix.clear();
    std::unique_ptr<MqttHub> hub = MqttHub::FromSettings(engine, settings, error);
    if (!hub)
        return false;
    hub->start();
    MosquittoClient::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = m_brokerPort;
    options.clientId = QStringLiteral("quillon_hubbench-%1").arg(::getpid());
    MosquittoClient publisher(options);
    publisher.start();
    int slot = 0;
    QObject::connect(&engine.connections(), &ConnectionTable::alarmCountAnnounced,
                     [&slot](int s) { slot = s; });
    if (!startTerminal(engine.connections().listeningPort(), 1, error))
        return false;
    Terminal& terminal = *m_terminals.back();
    if (!WaitUntil(
            [&] { return slot > 0 && hub->broker().isConnected() && publisher.isConnected(); },
            START_WAIT)) {
        *error =
            QStringLiteral("the latency terminal did not announce or the broker is not reached");
        return false;
    }
    Pause(PORTS_OPEN_MS);
    engine.pickSlot(slot);
    engine.pickUnit(1);
    Unit& unit = *terminal.units[0];
    const QString topic =
        QStringLiteral("quillon/latency/terminal/%1/1/set")
            .arg(HubId::TopicLevel(hub->terminalName(slot)));
    std::vector<double> press, mqtt;
    for (int i = 0; i < 2 * LATENCY_SAMPLES; ++i) {
        const qint64 before = unit.frames;
        const std::int64_t start = BenchClock::nowNs();
        if (i % 2 == 0)
            engine.Com_Sg_Send_Click(2);
        else
            publisher.publish(topic, "声音1", false);
        if (!WaitUntil([&] { return unit.frames > before; }, 2000)) {
            *error = QStringLiteral("a command did not reach the pty");
            return false;
        }
        (i % 2 == 0 ? press : mqtt).push_back(double(unit.lastFrameNs - start) / 1e6);
        Pause(20); // the answer and its report settle before the next command
    }
    const SampleStats p(press), m(mqtt);
    Out() << "== MQTT publish -> 9 bytes at the pty, against the press (Com_Sg_Send_Click), "
          << LATENCY_SAMPLES << " each, interleaved, history " << (history ? "on" : "off") << "\n";
    Out() << "press:   median " << Ms(p.median()) << ", p99 " << Ms(p.p99()) << "\n";
    Out() << "publish: median " << Ms(m.median()) << ", p99 " << Ms(m.p99()) << "\n";
    Out() << "publish over press: median +" << Ms(m.median() - p.median())
          << " (target <= 1 ms): " << (m.median() - p.median() <= 1.0 ? "met" : "NOT met") << "\n";
    Out().flush();
    publisher.stop();
    hub->stop();
    terminal.process->terminate();
    terminal.process->waitForFinished(3000);
    // The notifiers watch the ptys' descriptors, which the next run's ptys may get again.
    for (const auto& each : m_terminals)
        for (const auto& u : each->units)
            delete u->notifier;
    m_terminals.clear();
    return true;
}

bool HubBench::site(QString* error)
{
    std::vector<quint16> ports;
    for (int s = 1; s <= SERVERS; ++s) {
        ports.push_back(FreePort());
        auto server = startServer(ports.back(), QStringLiteral("bench%1").arg(s), error);
        if (!server)
            return false;
        m_servers.push_back(std::move(server));
    }
    Pause(1000);
    for (int s = 0; s < SERVERS; ++s)
        for (int t = 0; t < TERMINALS_PER_SERVER; ++t)
            if (!startTerminal(ports[size_t(s)], UNITS, error))
                return false;
    // What the other systems see: every terminal online, and the outcomes.
    MosquittoClient::Options options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = m_brokerPort;
    options.clientId = QStringLiteral("quillon_hubbench-site-%1").arg(::getpid());
    MosquittoClient client(options);
    QHash<QString, QSet<QString>> online; // site -> terminal names with 8 units
    std::vector<QString> names[SERVERS];
    qint64 results = 0, confirmed = 0;
    std::int64_t lastResultNs = 0;
    QObject::connect(&client, &BrokerClient::connected, [&] {
        client.subscribe(QStringLiteral("quillon/+/terminal/+/state"));
        client.subscribe(QStringLiteral("quillon/+/terminal/+/+/result"));
    });
    QObject::connect(&client, &BrokerClient::messageReceived,
                     [&](const QString& topic, const QByteArray& payload, bool) {
                         const QStringList levels = topic.split(QLatin1Char('/'));
                         const QJsonObject json = QJsonDocument::fromJson(payload).object();
                         if (levels.size() == 5 && levels[4] == QStringLiteral("state")) {
                             if (json.value(QStringLiteral("online")).toBool() &&
                                 json.value(QStringLiteral("units")).toInt() == UNITS)
                                 online[levels[1]].insert(levels[3]);
                         } else if (levels.size() == 6) {
                             ++results;
                             lastResultNs = BenchClock::nowNs();
                             confirmed += json.value(QStringLiteral("outcome")).toString() ==
                                          QStringLiteral("confirmed");
                         }
                     });
    client.start();
    const bool ready = WaitUntil(
        [&] {
            int count = 0;
            for (const auto& names : online)
                count += int(names.size());
            return count == SERVERS * TERMINALS_PER_SERVER;
        },
        START_WAIT);
    if (!ready) {
        *error = QStringLiteral("not every terminal announced 8 units");
        return false;
    }
    Pause(PORTS_OPEN_MS);
    const qint64 total = SERVERS * TERMINALS_PER_SERVER * UNITS;
    const qint64 framesBefore = framesSoFar();
    results = confirmed = 0;
    const std::int64_t start = BenchClock::nowNs();
    for (int s = 1; s <= SERVERS; ++s)
        client.publish(QStringLiteral("quillon/bench%1/set").arg(s), "声音1+闪光", false);
    WaitUntil([&] { return framesSoFar() - framesBefore >= total && results >= total; },
              OUTCOME_WAIT);
    std::int64_t lastFrame = 0;
    for (const auto& terminal : m_terminals)
        for (const auto& unit : terminal->units)
            lastFrame = std::max(lastFrame, unit->lastFrameNs);
    const qint64 frames = framesSoFar() - framesBefore;
    Out() << "== a site of " << SERVERS << " servers x " << TERMINALS_PER_SERVER << " terminals x "
          << UNITS << " units: one site-wide command per server\n";
    Out() << "frames at the ptys: " << frames << "/" << total << ", the last "
          << Ms(double(lastFrame - start) / 1e6) << " after the publish (target <= 50 ms)\n";
    Out() << "outcomes on result topics: " << results << "/" << total << " (" << confirmed
          << " confirmed), the last " << Ms(double(lastResultNs - start) / 1e6)
          << " after the publish (target <= 600 ms)\n";
    Out().flush();

    // 100 commands a second across the 10 terminals of the first server.
    for (const QString& name : online.value(QStringLiteral("bench1")))
        names[0].push_back(name);
    Pause(3000); // the group's answers and reports are over
    const pid_t pid = pid_t(m_servers[0]->processId());
    const double cpuBefore = ProcStats::cpuUs(pid);
    const qint64 resultsBefore = results;
    const int commands = RATE * RATE_SECONDS;
    const std::int64_t rateStart = BenchClock::nowNs();
    for (int i = 0; i < commands; ++i) {
        const QString& name = names[0][size_t(i) % names[0].size()];
        const int unit = 1 + (i / int(names[0].size())) % UNITS;
        client.publish(QStringLiteral("quillon/bench1/terminal/%1/%2/set").arg(name).arg(unit),
                       i % 2 ? "全关闭" : "闪光", false);
        const std::int64_t next = rateStart + std::int64_t(i + 1) * 1000000000LL / RATE;
        WaitUntil([&] { return BenchClock::nowNs() >= next; }, 1000);
    }
    WaitUntil([&] { return results - resultsBefore >= commands; }, OUTCOME_WAIT);
    const double cpu = ProcStats::cpuUs(pid) - cpuBefore;
    Out() << "== server CPU at " << RATE << " MQTT commands/s across " << names[0].size()
          << " terminals, " << RATE_SECONDS << " s\n";
    Out() << "outcomes: " << (results - resultsBefore) << "/" << commands << ", CPU "
          << QString::number(cpu / commands, 'f', 1) << " us per MQTT command (schedstat)\n";
    Out().flush();
    const bool health = healthCpu(ports[0], pid, error);
    client.stop();
    return health;
}

bool HubBench::healthCpu(quint16 serverPort, pid_t pid, QString* error)
{
    // A terminal of the benchmark's own on the first server: it announces 8 units, then tells a
    // change of one unit's line in each health frame, so that every frame is news to publish.
    QTcpSocket link;
    link.connectToHost(QHostAddress::LocalHost, serverPort);
    if (!link.waitForConnected(5000)) {
        *error = QStringLiteral("the health terminal cannot connect");
        return false;
    }
    link.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    link.write(QByteArray::fromHex("FA010108")); // the announcement: units 1 to 8
    link.flush();
    Pause(1000); // announced, its units published
    const double cpuBefore = ProcStats::cpuUs(pid);
    const int frames = RATE * RATE_SECONDS;
    const std::int64_t start = BenchClock::nowNs();
    for (int i = 0; i < frames; ++i) {
        const int unit = 1 + i % UNITS;
        const UnitHealth health = (i / UNITS) % 2 ? UnitHealth::Open : UnitHealth::Lost;
        link.write(HealthReport::MakeFrame(unit, health));
        link.flush();
        const std::int64_t next = start + std::int64_t(i + 1) * 1000000000LL / RATE;
        WaitUntil([&] { return BenchClock::nowNs() >= next; }, 1000);
    }
    Pause(500); // the last frames' publishes are out
    const double cpu = ProcStats::cpuUs(pid) - cpuBefore;
    Out() << "== server CPU at " << RATE << " health frames/s from one terminal of 8 units, "
          << RATE_SECONDS
          << " s, each frame a change (past four changes of a unit in 10 s the server holds "
             "them back and tells their count once, so most of these frames are counted, not "
             "published)\n";
    Out() << "CPU " << QString::number(cpu / frames, 'f', 1)
          << " us per health frame (schedstat; the 500 ms after the last frame included)\n";
    Out().flush();
    link.abort();
    return true;
}

bool HubBench::run(QString* error)
{
    return startBroker(error) && latency(false, error) && latency(true, error) && site(error);
}
