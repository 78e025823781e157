#include "server/mqtthub.h"

#include "lastinglog.h"
#include "logcategories.h"
#include "program.h"
#include "regularfile.h"
#include "server/hubid.h"
#include "server/hubpayload.h"
#include "server/mosquittoclient.h"
#include "server/serverengine.h"
#include "server/serversettings.h"
#include "server/servertexts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>
#include <utility>

namespace {
// Has a slash at both ends, so a prefix goes directly before it and a terminal name directly after
// it.
const QString TERMINAL_LEVEL = QStringLiteral("/terminal/");
const QString SET = QStringLiteral("set");
const QByteArray ONLINE = "online";
const QByteArray OFFLINE = "offline";

// An invalid moment gives an empty string, which is what staleState() passes on when the kept
// "connected" text cannot be read.
QString Timestamp(const QDateTime& moment)
{
    // localNow() carries its offset: no look-up of the zone per command.
    return moment.toString(Qt::ISODateWithMs);
}

QByteArray Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The switch has no default, so a compiler that checks enum switches can point out a health value
// added later; a value outside the enum still ends as "unknown".
QString HealthKey(UnitHealth health)
{
    switch (health) {
    case UnitHealth::Open:
        return QStringLiteral("open");
    case UnitHealth::Lost:
        return QStringLiteral("lost");
    case UnitHealth::Busy:
        return QStringLiteral("busy");
    case UnitHealth::Absent:
        return QStringLiteral("absent");
    case UnitHealth::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// The English key and the panel's own word of each final state.
QString OutcomeKey(DeliveryTracker::State state)
{
    switch (state) {
    case DeliveryTracker::State::Waiting:
        return QStringLiteral("waiting");
    case DeliveryTracker::State::Confirmed:
        return QStringLiteral("confirmed");
    case DeliveryTracker::State::NoAnswer:
        return QStringLiteral("no_answer");
    case DeliveryTracker::State::WrongAnswer:
        return QStringLiteral("wrong_answer");
    case DeliveryTracker::State::NotWritten:
        return QStringLiteral("not_written");
    case DeliveryTracker::State::Unconfirmed:
        return QStringLiteral("unconfirmed");
    }
    return {};
}

// A command of one of the six buttons: the only ones the hub can name.
bool Named(const DeliveryTracker::Record& record)
{
    return record.button >= 0 && record.button < ALARM_COMMAND_COUNT;
}

// The retained state of a unit whose command button was confirmed.
QByteArray StateOf(int button)
{
    return button == HubPayload::OFF_BUTTON ? QByteArrayLiteral("OFF") : QByteArrayLiteral("ON");
}

QString OutcomeText(DeliveryTracker::State state)
{
    using namespace ServerTexts;
    switch (state) {
    case DeliveryTracker::State::Waiting:
        return DELIVERY_WAITING;
    case DeliveryTracker::State::Confirmed:
        return DELIVERY_CONFIRMED;
    case DeliveryTracker::State::NoAnswer:
        return DELIVERY_NO_ANSWER;
    case DeliveryTracker::State::WrongAnswer:
        return DELIVERY_WRONG_ANSWER;
    case DeliveryTracker::State::NotWritten:
        return OUTCOME_NOT_WRITTEN;
    case DeliveryTracker::State::Unconfirmed:
        return DELIVERY_UNCONFIRMED;
    }
    return {};
}
} // namespace

std::unique_ptr<BrokerClient> MqttHub::ClientFromSettings(const ServerSettings& settings,
                                                          const QString& clientId, QString* error)
{
    const auto broker = ServerSettings::ParseBroker(settings.mqttUrl);
    if (settings.mqttUrl.isEmpty() || !broker)
        return nullptr;
    const std::optional<QString> password = settings.readPassword(error);
    if (!password)
        return nullptr;
    RegularFile::WarnIfOpenToOthers(settings.mqttKeyFile, lcServerMqtt);
    MosquittoClient::Options client;
    client.host = broker->host;
    client.port = broker->port;
    client.tls = broker->tls;
    client.caFile = settings.mqttCaFile;
    client.certFile = settings.mqttCertFile;
    client.keyFile = settings.mqttKeyFile;
    client.user = settings.mqttUser;
    client.password = *password;
    client.clientId = clientId;
    if (!clientId.isEmpty()) {
        client.willTopic = StatusTopic(settings.prefix());
        client.willPayload = OFFLINE;
    }
    return std::make_unique<MosquittoClient>(client);
}

std::unique_ptr<MqttHub> MqttHub::FromSettings(ServerEngine& engine, const ServerSettings& settings,
                                               QString* error)
{
    Options options{settings.prefix(), settings.siteName(), settings.discoveryPrefix,
                    settings.maxCommandAgeMs, QString()};
    // The same server on the same configuration comes back as the same session; two servers
    // never share one (the broker would drop each for the other): they differ by machine,
    // configuration file or port.
    const QByteArray server = QSysInfo::machineUniqueId() + '\n' + settings.path.toUtf8() + '\n' +
                              QByteArray::number(settings.port);
    const QByteArray file =
        QCryptographicHash::hash(server, QCryptographicHash::Sha1).toHex().left(8);
    const QString clientId =
        QStringLiteral("quillon_server-%1-%2-%3")
            .arg(HubId::IdPart(options.site), HubId::IdPart(QSysInfo::machineHostName()),
                 QString::fromLatin1(file));
    options.clientId = clientId;
    std::unique_ptr<BrokerClient> client = ClientFromSettings(settings, clientId, error);
    if (!client)
        return nullptr;
    return std::make_unique<MqttHub>(engine, std::move(client), std::move(options));
}

MqttHub::MqttHub(ServerEngine& engine, std::unique_ptr<BrokerClient> broker, Options options,
                 QObject* parent)
    : QObject(parent), m_engine(engine), m_broker(std::move(broker)), m_options(std::move(options)),
      m_instance(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    connect(m_broker.get(), &BrokerClient::connected, this, &MqttHub::brokerConnected);
    connect(m_broker.get(), &BrokerClient::subscribed, this, &MqttHub::subscribed);
    connect(m_broker.get(), &BrokerClient::messageReceived, this, &MqttHub::messageReceived);
    // After the engine's own handlers: what it knows of the slot is up to date then.
    ConnectionTable& table = m_engine.connections();
    connect(&table, &ConnectionTable::connectionEnded, this, &MqttHub::connectionEnded);
    connect(&table, &ConnectionTable::terminalIdentified, this, &MqttHub::terminalIdentified);
    connect(&m_engine, &ServerEngine::unitHealthChanged, this,
            [this](int slot, int unit, UnitHealth) { healthChanged(slot, unit); });
    connect(&m_engine, &ServerEngine::commandSent, this,
            [this](int slot, quint64 connection, int unit, int, const QString&, quint64) {
                commandSent(slot, connection, unit);
            });
    connect(&m_engine.deliveries(), &DeliveryTracker::commandSettled, this, &MqttHub::settle);
}

MqttHub::~MqttHub()
{
    // Runs while m_broker still exists, so a hub destroyed without stop() also says goodbye. After
    // an earlier stop() it does nothing.
    stop();
}

void MqttHub::start()
{
    if (m_running)
        return;
    m_running = true;
    m_refused = false;
    qCInfo(lcServerMqtt).noquote()
        << ServerTexts::HubStartedDetail(m_broker->brokerName(), m_options.prefix);
    // Terminals already connected (a reload made this hub): theirs are the topics and outcomes
    // from now on, told once the broker is reached.
    const ConnectionTable& table = m_engine.connections();
    for (int slot = 1; slot <= ConnectionTable::Svr_Num; ++slot) {
        if (table.isIdentified(slot) &&
            m_terminals[size_t(slot)].connection != table.connectionId(slot))
            terminalIdentified(slot, table.connectionId(slot));
    }
    m_broker->start();
}

void MqttHub::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_held.clear();
    // Until the check has passed nothing under the prefix is this hub's to set offline.
    if (m_broker->isConnected() && !m_checking) {
        // What the broker keeps says offline; the hub's own record stays for a later start().
        const QDateTime now = LastingLog::localNow();
        for (const Terminal& terminal : m_terminals) {
            if (terminal.connection == 0)
                continue;
            Terminal leaving = terminal;
            leaving.disconnected = now;
            publishTerminal(leaving, false);
        }
        publish(StatusTopic(m_options.prefix), OFFLINE, true);
    }
    m_broker->stop();
}

QString MqttHub::terminalName(int slot) const
{
    // Slots count from 1 and entry 0 of m_terminals stays unused. The name remains after a
    // disconnect until the slot is taken again.
    return slot > 0 && slot <= ConnectionTable::Svr_Num ? m_terminals[size_t(slot)].name
                                                        : QString();
}

void MqttHub::brokerConnected()
{
    const QString& p = m_options.prefix;
    // Nothing is published until the broker has told whether another server's hub holds the
    // prefix: its retained instance and status come before the acknowledgement of a later
    // subscription, the last one here.
    m_checking = true;
    m_keptInstance.clear();
    m_keptStatus.clear();
    m_held.clear();
    m_broker->subscribe(InstanceTopic(p));
    m_broker->subscribe(StatusTopic(p));
    m_broker->subscribe(p + QStringLiteral("/set"));
    m_broker->subscribe(p + TERMINAL_LEVEL + QStringLiteral("+/set"));
    m_broker->subscribe(p + TERMINAL_LEVEL + QStringLiteral("+/+/set"));
    m_broker->subscribe(ForgetTopic(p));
    // States kept by the broker from an earlier run: terminals not here now are set offline.
    m_broker->subscribe(p + TERMINAL_LEVEL + QStringLiteral("+/state"));
}

void MqttHub::subscribed(const QString& filter)
{
    if (m_checking && filter == m_options.prefix + TERMINAL_LEVEL + QStringLiteral("+/state"))
        checkInstance();
}

void MqttHub::checkInstance()
{
    const QString& p = m_options.prefix;
    const QJsonObject kept = QJsonDocument::fromJson(m_keptInstance).object();
    const QString other = kept.value(QStringLiteral("instance")).toString();
    // Another server's hub that is gone has said offline, or its last will has. The same
    // client id is this hub's own earlier run: the broker holds one session per id.
    if (!other.isEmpty() && other != m_instance && m_keptStatus == ONLINE &&
        kept.value(QStringLiteral("client")).toString() != m_options.clientId) {
        m_refused = true;
        m_running = false;
        m_held.clear();
        qCCritical(lcServerMqtt).noquote() << ServerTexts::HubPrefixTakenDetail(
            p, other, kept.value(QStringLiteral("host")).toString(),
            kept.value(QStringLiteral("started")).toString());
        // A clean leave, so that the last will (offline) is not sent over the other's status;
        // after the client's own callback that told of the subscription has returned.
        QMetaObject::invokeMethod(
            this, [this] { m_broker->stop(); }, Qt::QueuedConnection);
        return;
    }
    m_checking = false;
    const QJsonObject instance{{QStringLiteral("instance"), m_instance},
                               {QStringLiteral("client"), m_options.clientId},
                               {QStringLiteral("host"), QSysInfo::machineHostName()},
                               {QStringLiteral("started"), Timestamp(LastingLog::localNow())}};
    publish(InstanceTopic(p), Compact(instance), true);
    publish(StatusTopic(p), ONLINE, true);
    for (const Terminal& terminal : m_terminals) {
        if (terminal.name.isEmpty())
            continue;
        publishTerminal(terminal, terminal.connection != 0);
        for (int unit = 1; unit <= terminal.units; ++unit)
            publishDiscovery(terminal, unit);
    }
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& message : held)
        dispatch(message.topic, message.payload, message.retained, message.kept);
}

void MqttHub::messageReceived(const QString& topic, const QByteArray& payload, bool retained)
{
    const QString& p = m_options.prefix;
    if (topic == InstanceTopic(p) || topic == StatusTopic(p)) {
        // What the broker keeps, told at subscription; later ones are this hub's own.
        if (m_checking && retained)
            (topic == StatusTopic(p) ? m_keptStatus : m_keptInstance) = payload;
        return;
    }
    if (m_refused)
        return;
    // Whether the broker kept it is known only now: its first acknowledgement ends that.
    const bool kept = m_broker->deliversKept();
    if (m_checking) {
        m_held.append(Held{topic, payload, retained, kept});
        return;
    }
    dispatch(topic, payload, retained, kept);
}

void MqttHub::dispatch(const QString& topic, const QByteArray& payload, bool retained, bool kept)
{
    const QString terminals = m_options.prefix + TERMINAL_LEVEL;
    if (topic.startsWith(terminals) && topic.endsWith(QStringLiteral("/state"))) {
        const QStringList levels = topic.mid(terminals.size()).split(QLatin1Char('/'));
        if (retained && levels.size() == 2)
            staleState(levels[0], payload);
        return;
    }
    if (topic == ForgetTopic(m_options.prefix)) {
        forgetCommand(topic, payload, retained, kept);
        return;
    }
    command(topic, payload, retained, kept);
}

void MqttHub::staleState(const QString& level, const QByteArray& payload)
{
    // Only levels this hub makes: a name it can read back.
    const std::optional<QString> read = HubId::FromTopicLevel(level);
    if (!read || read->isEmpty() || payload.isEmpty())
        return;
    const QString name = *read;
    QJsonObject state = QJsonDocument::fromJson(payload).object();
    // What the broker keeps of it, so that fewer units or a forget can remove the rest.
    const int units = qBound(0, state.value(QStringLiteral("units")).toInt(), ALARM_UNIT_COUNT);
    if (slotOfName(name) > 0)
        return;
    m_known[name] = qMax(m_known.value(name), units);
    if (!state.value(QStringLiteral("online")).toBool())
        return;
    Terminal stale;
    stale.name = name;
    stale.address = state.value(QStringLiteral("address")).toString();
    stale.port = quint16(state.value(QStringLiteral("port")).toInt());
    stale.slot = state.value(QStringLiteral("slot")).toInt();
    stale.units = units;
    stale.connected = QDateTime::fromString(state.value(QStringLiteral("connected")).toString(),
                                            Qt::ISODateWithMs);
    stale.disconnected = LastingLog::localNow();
    qCInfo(lcServerMqtt).noquote() << ServerTexts::StaleTerminalDetail(name);
    publishTerminal(stale, false);
}

// Finds connected terminals only, so the name of one that has left is free again. 0 can mean
// "none" because slots start at 1.
int MqttHub::slotOfName(const QString& name) const
{
    for (int slot = 1; slot <= ConnectionTable::Svr_Num; ++slot) {
        if (m_terminals[size_t(slot)].connection != 0 && m_terminals[size_t(slot)].name == name)
            return slot;
    }
    return 0;
}

void MqttHub::terminalIdentified(int slot, quint64 connection)
{
    const ConnectionTable& table = m_engine.connections();
    if (slot <= 0 || slot > ConnectionTable::Svr_Num || connection != table.connectionId(slot))
        return;
    // Topics follow the terminal's name, never its slot or address: a terminal that comes back
    // on another slot or from another address drives the same entities.
    Terminal terminal;
    terminal.connection = connection;
    terminal.slot = slot;
    terminal.name = table.terminalName(slot);
    terminal.address = table.remoteAddress(slot);
    terminal.port = table.remotePort(slot);
    terminal.connected = LastingLog::localNow();
    terminal.units = m_engine.announcedCount(slot);
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit)
        terminal.unitNames[size_t(unit - 1)] = table.unitName(slot, unit);
    // An earlier connection's record of the same name would say offline over this one.
    for (Terminal& other : m_terminals)
        if (other.connection == 0 && other.name == terminal.name)
            other = Terminal{};
    const int before = m_known.value(terminal.name);
    if (before > terminal.units)
        removeUnits(terminal, terminal.units + 1, before);
    m_known[terminal.name] = terminal.units;
    m_terminals[size_t(slot)] = terminal;
    publishTerminal(terminal, true);
    for (int unit = 1; unit <= terminal.units; ++unit)
        publishDiscovery(terminal, unit);
}

void MqttHub::removeUnits(const Terminal& terminal, int first, int last)
{
    for (int unit = first; unit <= last; ++unit) {
        // An empty retained config is Home Assistant's removal of the entity.
        if (!m_options.discoveryPrefix.isEmpty())
            publish(discoveryTopic(terminal, unit), QByteArray(), true);
        const QString topic = unitTopic(terminal, unit);
        for (const char* level : {"/state", "/health", "/availability", "/last"})
            publish(topic + QLatin1String(level), QByteArray(), true);
    }
    qCInfo(lcServerMqtt).noquote() << ServerTexts::UnitsRemovedDetail(terminal.name, first, last);
}

void MqttHub::forgetCommand(const QString& topic, const QByteArray& payload, bool retained,
                            bool kept)
{
    if (retained) {
        refuse(topic, payload, QStringLiteral("retained_command"), ServerTexts::RETAINED_DETAIL);
        return;
    }
    if (stale(topic, payload, kept))
        return;
    const QString name = QString::fromUtf8(payload).trimmed();
    if (name.isEmpty() || name.toUtf8() != payload.trimmed()) {
        refuse(topic, payload, QStringLiteral("bad_payload"), ServerTexts::PAYLOAD_NOT_A_NAME);
        return;
    }
    if (slotOfName(name) > 0) {
        // A live terminal would only come back at once.
        refuse(topic, payload, QStringLiteral("terminal_online"),
               ServerTexts::TerminalOnlineDetail(name));
        return;
    }
    if (!forget(name))
        refuse(topic, payload, QStringLiteral("unknown_terminal"),
               ServerTexts::NoSuchTerminalDetail(name));
}

bool MqttHub::stale(const QString& topic, const QByteArray& payload, bool kept)
{
    // Kept by the broker while the hub was away: each may be as old as the absence, so all
    // run when it was short, none when it was long or of unknown length.
    if (!kept)
        return false;
    const qint64 away = m_broker->keptFor();
    if (away >= 0 && away <= m_options.maxCommandAgeMs)
        return false;
    refuse(topic, payload, QStringLiteral("stale_command"),
           ServerTexts::StaleCommandDetail(away, m_options.maxCommandAgeMs));
    return true;
}

bool MqttHub::forget(const QString& name)
{
    if (slotOfName(name) > 0)
        return false;
    Terminal gone;
    gone.name = name;
    bool known = m_known.contains(name);
    int units = m_known.value(name);
    for (Terminal& terminal : m_terminals) {
        if (terminal.connection == 0 && !terminal.name.isEmpty() && terminal.name == name) {
            units = qMax(units, terminal.units);
            terminal = Terminal{};
            known = true;
        }
    }
    if (!known)
        return false;
    m_known.remove(name);
    removeUnits(gone, 1, units);
    const QString topic = terminalTopic(gone);
    for (const char* level : {"/state", "/availability"})
        publish(topic + QLatin1String(level), QByteArray(), true);
    m_engine.reportHubLine(ServerTexts::TerminalForgottenLine(name));
    return true;
}

void MqttHub::connectionEnded(int slot, quint64 connection)
{
    if (slot <= 0 || slot > ConnectionTable::Svr_Num)
        return;
    Terminal& terminal = m_terminals[size_t(slot)];
    if (terminal.connection != connection || connection == 0)
        return;
    // The tracker has settled its waiting commands by now; what it knew of them is gone.
    terminal.connection = 0;
    terminal.disconnected = LastingLog::localNow();
    publishTerminal(terminal, false);
}

void MqttHub::healthChanged(int slot, int unit)
{
    if (slot <= 0 || slot > ConnectionTable::Svr_Num || unit < 1 || unit > ALARM_UNIT_COUNT)
        return;
    const Terminal& terminal = m_terminals[size_t(slot)];
    if (terminal.connection != 0)
        publishUnit(terminal, unit, true);
}

void MqttHub::commandSent(int slot, quint64 connection, int unit)
{
    if (slot <= 0 || slot > ConnectionTable::Svr_Num)
        return;
    const Terminal& terminal = m_terminals[size_t(slot)];
    if (terminal.connection != connection || connection == 0)
        return;
    const auto record = m_engine.deliveries().status(connection, unit);
    if (record && Named(*record))
        publishOutcome(unitTopic(terminal, unit) + QStringLiteral("/last"),
                       commandJson(terminal, *record), true);
}

void MqttHub::settle(const DeliveryTracker::Record& record)
{
    const auto terminal =
        std::find_if(m_terminals.begin(), m_terminals.end(), [&](const Terminal& t) {
            return t.connection != 0 && t.connection == record.connection;
        });
    if (terminal == m_terminals.end() || !Named(record))
        return;
    const QString topic = unitTopic(*terminal, record.unit);
    const QByteArray outcome = commandJson(*terminal, record);
    publishOutcome(topic + QStringLiteral("/result"), outcome, false);
    // The retained last command stays the newest one sent, not an older one settling late.
    if (record.latest) {
        publishOutcome(topic + QStringLiteral("/last"), outcome, true);
        if (record.unit >= 1 && record.unit <= ALARM_UNIT_COUNT)
            terminal->lastOutcome[size_t(record.unit - 1)] = outcome;
    }
    // A unit answers in order: each confirmation is the state it is in now.
    if (record.state == DeliveryTracker::State::Confirmed)
        publishOutcome(topic + QStringLiteral("/state"), StateOf(record.button), true);
}

void MqttHub::command(const QString& topic, const QByteArray& payload, bool retained, bool kept)
{
    const QString& p = m_options.prefix;
    QStringList levels;
    if (topic == p + QStringLiteral("/set")) {
        levels = QStringList{};
    } else if (topic.startsWith(p + TERMINAL_LEVEL) && topic.endsWith(QStringLiteral("/set"))) {
        levels = topic.mid(p.size() + TERMINAL_LEVEL.size()).split(QLatin1Char('/'));
        levels.removeLast();
        if (levels.isEmpty() || levels.size() > 2)
            return;
    } else {
        return;
    }
    // An empty payload removes a retained message: nothing was asked.
    if (payload.isEmpty()) {
        qCInfo(lcServerMqtt).noquote() << ServerTexts::EmptyMessageDetail(topic);
        return;
    }
    // A command the broker kept would be carried out again after every reconnect.
    if (retained) {
        refuse(topic, payload, QStringLiteral("retained_command"), ServerTexts::RETAINED_DETAIL);
        return;
    }
    if (stale(topic, payload, kept))
        return;
    QString error;
    const std::optional<int> button = HubPayload::ParseCommand(payload, &error);
    if (!button) {
        refuse(topic, payload, QStringLiteral("bad_payload"), error);
        return;
    }
    const QString origin = ServerTexts::MqttOrigin(topic);
    if (levels.isEmpty()) {
        if (m_engine
                .sendCommand(ServerEngine::EVERY_TERMINAL, ServerEngine::ALL_UNITS, *button, origin)
                .isEmpty())
            refuse(topic, payload, QStringLiteral("not_connected"),
                   ServerTexts::NO_TERMINAL_CONNECTED_DETAIL);
        return;
    }
    // The level is the name's escape: a name that cannot be read back is no terminal's.
    const QString wanted = HubId::FromTopicLevel(levels[0]).value_or(QString());
    const int slot = wanted.isEmpty() ? 0 : slotOfName(wanted);
    if (slot == 0) {
        const bool known =
            !wanted.isEmpty() && (m_known.contains(wanted) ||
                                  std::any_of(m_terminals.begin(), m_terminals.end(),
                                              [&](const Terminal& t) { return t.name == wanted; }));
        if (known)
            refuse(topic, payload, QStringLiteral("not_connected"),
                   ServerTexts::TerminalNotConnectedDetail(wanted));
        else
            refuse(topic, payload, QStringLiteral("unknown_terminal"),
                   ServerTexts::NoSuchTerminalDetail(wanted.isEmpty() ? levels[0] : wanted));
        return;
    }
    const QString& name = m_terminals[size_t(slot)].name;
    if (levels.size() == 1) {
        if (m_engine.sendCommand(slot, ServerEngine::ALL_UNITS, *button, origin).isEmpty())
            refuse(topic, payload, QStringLiteral("unknown_unit"),
                   ServerTexts::NoUnitAnnouncedDetail(name));
        return;
    }
    bool isNumber = false;
    const int unit = levels[1].toInt(&isNumber);
    const int units = m_engine.announcedCount(slot);
    if (!isNumber || unit < 1 || unit > units) {
        refuse(topic, payload, QStringLiteral("unknown_unit"),
               ServerTexts::NoSuchUnitDetail(name, levels[1], units));
        return;
    }
    if (m_engine.sendCommand(slot, unit, *button, origin).isEmpty())
        refuse(topic, payload, QStringLiteral("not_connected"),
               ServerTexts::TerminalNotConnectedDetail(name));
}

// Reports a refusal twice: to the engine as a line of text and to the sender as JSON on the common
// "/error" topic. The reply is not retained, as it concerns one request only.
void MqttHub::refuse(const QString& topic, const QByteArray& payload, const QString& key,
                     const QString& detail)
{
    const QString text = ServerTexts::HubRefusalText(key);
    m_engine.reportRefusedCommand(ServerTexts::HubRefusedLine(topic, text, detail));
    // At most the first 256 bytes of the payload are echoed, so a large message does not cause an
    // equally large reply. Bytes that are not valid UTF-8, also a character cut at the limit,
    // become replacement characters.
    QJsonObject reply{{QStringLiteral("topic"), topic},
                      {QStringLiteral("payload"), QString::fromUtf8(payload.left(256))},
                      {QStringLiteral("error"), key},
                      {QStringLiteral("text"), text},
                      {QStringLiteral("detail"), detail},
                      {QStringLiteral("time"), Timestamp(LastingLog::localNow())}};
    publish(m_options.prefix + QStringLiteral("/error"), Compact(reply), false);
}

QString MqttHub::terminalTopic(const Terminal& terminal) const
{
    return m_options.prefix + TERMINAL_LEVEL + HubId::TopicLevel(terminal.name);
}

QString MqttHub::unitTopic(const Terminal& terminal, int unit) const
{
    return terminalTopic(terminal) + QLatin1Char('/') + QString::number(unit);
}

QString MqttHub::uniqueId(const Terminal& terminal, int unit) const
{
    return unit > 0 ? HubId::UnitId(m_options.site, terminal.name, unit)
                    : HubId::DeviceId(m_options.site, terminal.name);
}

UnitHealth MqttHub::health(const Terminal& terminal, int unit) const
{
    // A terminal that is gone is unknown, as the engine has it once its connection ends.
    return terminal.connection != 0 ? m_engine.unitHealth(terminal.slot, unit)
                                    : UnitHealth::Unknown;
}

bool MqttHub::unitAvailable(const Terminal& terminal, int unit, bool online) const
{
    if (!online || unit > terminal.units)
        return false;
    switch (health(terminal, unit)) {
    case UnitHealth::Lost:
    case UnitHealth::Busy:
    case UnitHealth::Absent:
        return false;
    case UnitHealth::Open:
    case UnitHealth::Unknown: // an old terminal reports none
        break;
    }
    return true;
}

QByteArray MqttHub::commandJson(const Terminal& terminal,
                                const DeliveryTracker::Record& record) const
{
    QJsonObject json{{QStringLiteral("terminal"), terminal.name},
                     {QStringLiteral("unit"), record.unit},
                     {QStringLiteral("mode"), AlarmCommands()[size_t(record.button)].caption},
                     {QStringLiteral("mode_key"), HubPayload::ModeKey(record.button)},
                     {QStringLiteral("mode_number"), HubPayload::ModeNumber(record.button)},
                     {QStringLiteral("outcome"), OutcomeKey(record.state)},
                     {QStringLiteral("text"), OutcomeText(record.state)},
                     {QStringLiteral("origin"),
                      record.origin.isEmpty() ? QStringLiteral("window") : record.origin},
                     {QStringLiteral("sent"), Timestamp(record.sent)}};
    if (record.state != DeliveryTracker::State::Waiting)
        json.insert(QStringLiteral("time"), Timestamp(record.when));
    return Compact(json);
}

void MqttHub::publishTerminal(const Terminal& terminal, bool online)
{
    QJsonObject state{{QStringLiteral("online"), online},
                      {QStringLiteral("address"), terminal.address},
                      {QStringLiteral("port"), terminal.port},
                      {QStringLiteral("slot"), terminal.slot},
                      {QStringLiteral("units"), terminal.units},
                      {QStringLiteral("connected"), Timestamp(terminal.connected)}};
    if (!online)
        state.insert(QStringLiteral("disconnected"), Timestamp(terminal.disconnected));
    const QString topic = terminalTopic(terminal);
    publish(topic + QStringLiteral("/state"), Compact(state), true);
    publish(topic + QStringLiteral("/availability"), online ? ONLINE : OFFLINE, true);
    for (int unit = 1; unit <= terminal.units; ++unit)
        publishUnit(terminal, unit, online);
}

void MqttHub::publishUnit(const Terminal& terminal, int unit, bool online)
{
    const QString topic = unitTopic(terminal, unit);
    publish(topic + QStringLiteral("/health"), HealthKey(health(terminal, unit)).toUtf8(), true);
    publish(topic + QStringLiteral("/availability"),
            unitAvailable(terminal, unit, online) ? ONLINE : OFFLINE, true);
    if (terminal.connection == 0) {
        // Gone: its last command has its final outcome, which a broker that was away when it
        // came has not got.
        if (!terminal.lastOutcome[size_t(unit - 1)].isEmpty())
            publishOutcome(topic + QStringLiteral("/last"), terminal.lastOutcome[size_t(unit - 1)],
                           true);
        return;
    }
    const DeliveryTracker& deliveries = m_engine.deliveries();
    if (const auto confirmed = deliveries.lastConfirmed(terminal.connection, unit))
        publishOutcome(topic + QStringLiteral("/state"), StateOf(confirmed->button), true);
    if (const auto last = deliveries.status(terminal.connection, unit); last && Named(*last))
        publishOutcome(topic + QStringLiteral("/last"), commandJson(terminal, *last), true);
}
void MqttHub::publishDiscovery(const Terminal& terminal, int unit)
{
    if (m_options.discoveryPrefix.isEmpty())
        return;
    const QString topic = unitTopic(terminal, unit);
    const QString id = uniqueId(terminal, unit);
    // Home Assistant shows "<device> <entity>": the terminal's name, then the unit's place.
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{uniqueId(terminal, 0)}},
                       {QStringLiteral("name"), terminal.name},
                       {QStringLiteral("manufacturer"), QStringLiteral("Quillon")},
                       {QStringLiteral("model"), QStringLiteral("quillon_terminal")},
                       {QStringLiteral("sw_version"), VersionText()}};
    const QString& place = terminal.unitNames[size_t(unit - 1)];
    QJsonObject origin{{QStringLiteral("name"), QStringLiteral("quillon_server")},
                       {QStringLiteral("sw_version"), VersionText()},
                       {QStringLiteral("support_url"), SUPPORT_URL}};
    QJsonObject config{
        {QStringLiteral("name"), place.isEmpty() ? ServerTexts::UnitName(unit) : place},
        {QStringLiteral("origin"), origin},
        {QStringLiteral("unique_id"), id},
        {QStringLiteral("object_id"), id},
        {QStringLiteral("command_topic"), topic + QStringLiteral("/set")},
        {QStringLiteral("state_topic"), topic + QStringLiteral("/state")},
        {QStringLiteral("json_attributes_topic"), topic + QStringLiteral("/last")},
        {QStringLiteral("available_tones"), QJsonArray::fromStringList(HubPayload::Tones())},
        {QStringLiteral("support_duration"), false},
        {QStringLiteral("support_volume_set"), false},
        {QStringLiteral("optimistic"), false},
        {QStringLiteral("qos"), 1},
        {QStringLiteral("availability"),
         QJsonArray{
             QJsonObject{{QStringLiteral("topic"), StatusTopic(m_options.prefix)}},
             QJsonObject{{QStringLiteral("topic"), topic + QStringLiteral("/availability")}}}},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("device"), device}};
    publish(discoveryTopic(terminal, unit), Compact(config), true);
}

QString MqttHub::discoveryTopic(const Terminal& terminal, int unit) const
{
    return m_options.discoveryPrefix + QStringLiteral("/siren/") + uniqueId(terminal, unit) +
           QStringLiteral("/config");
}

void MqttHub::publishOutcome(const QString& topic, const QByteArray& payload, bool retain)
{
    // Before the prefix is known to be this hub's, as with no session: all is sent again then.
    if (!m_checking && !m_refused)
        m_broker->publish(topic, payload, retain, 1);
}

void MqttHub::publish(const QString& topic, const QByteArray& payload, bool retain)
{
    if (!m_checking && !m_refused)
        m_broker->publish(topic, payload, retain);
}
