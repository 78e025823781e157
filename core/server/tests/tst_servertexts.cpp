#include "linkprotocol.h"
#include "server/alertlist.h"
#include "server/deliverytracker.h"
#include "server/servertexts.h"
#include "textrows.h"

#include <QTest>

using namespace TextRows;

// Every line and message of the server as its builders give it, written out in full: a text
// that changes by one byte fails its row.
class tst_ServerTexts : public QObject
{
    Q_OBJECT
private slots:
    void paneLines_data();
    void paneLines() { Compare(); }
    void panelAndAlertTexts_data();
    void panelAndAlertTexts() { Compare(); }
    void connectionDetails_data();
    void connectionDetails() { Compare(); }
    void commandDetails_data();
    void commandDetails() { Compare(); }
    void commandLineAndSettings_data();
    void commandLineAndSettings() { Compare(); }
    void historyTexts_data();
    void historyTexts() { Compare(); }
    void hubTexts_data();
    void hubTexts() { Compare(); }
    void valuesAreFilledOnce_data();
    void valuesAreFilledOnce() { Compare(); }
};

namespace {
using namespace ServerTexts;
using State = DeliveryTracker::State;

const QString ADDRESS = QStringLiteral("127.0.0.1");
const QString PLACE = QStringLiteral("B栋3楼东楼梯");
const QString TERMINAL = QStringLiteral("一号厅");
const QString REPORT = QStringLiteral("FA01030200");

DeliveryTracker::Record Settled(State state)
{
    DeliveryTracker::Record record;
    record.unit = 2;
    record.state = state;
    record.when = QDateTime(QDate(2027, 1, 3), QTime(12, 3, 4));
    return record;
}

AlertList::Alert MakeAlert(const QString& terminal, const QString& unit, const QString& state,
                           const QString& detail, bool active, bool acknowledged)
{
    AlertList::Alert alert;
    alert.terminal = terminal;
    alert.unit = unit;
    alert.state = state;
    alert.detail = detail;
    alert.raised = QDateTime(QDate(2027, 1, 3), QTime(12, 0));
    if (!active)
        alert.cleared = alert.raised.addSecs(60);
    alert.acknowledged = acknowledged;
    return alert;
}
} // namespace

void tst_ServerTexts::paneLines_data()
{
    Columns();
    Row("listen started",
        ListenStartedLine(QStringLiteral("192.168.1.10"), QStringLiteral("50000")),
        QStringLiteral("◆设备[192.168.1.10：50000]开始侦听"));
    Row("listen stopped",
        ListenStoppedLine(QStringLiteral("192.168.1.10"), QStringLiteral("50000")),
        QStringLiteral("◆设备的[192.168.1.10：50000]端口已经成功关闭"));
    Row("listen failed", LISTEN_FAILED_LINE, QStringLiteral("◆设备的网络端口号打开失败"));
    Row("terminal request", TerminalRequestLine(ADDRESS),
        QStringLiteral("◆终端设备[127.0.0.1]请求联接......"));
    Row("terminal closed", TerminalClosedLine(ADDRESS),
        QStringLiteral("◆终端设备[127.0.0.1]成功关闭。"));
    Row("terminal lost", TerminalLostLine(ADDRESS),
        QStringLiteral("◆终端设备[127.0.0.1]联接中断！"));
    Row("terminal back", TerminalBackLine(ADDRESS), QStringLiteral("◆终端设备[127.0.0.1]恢复联接"));
    Row("terminal forgotten", TerminalForgottenLine(TERMINAL),
        QStringLiteral("◆终端设备[一号厅]已从MQTT中删除"));
    Row("name refused", NameRefusedLine(ADDRESS, TERMINAL, QStringLiteral("terminal-1")),
        QStringLiteral("◆终端设备[127.0.0.1]自称【一号厅】与证书【terminal-1】不符，已拒绝其名称"));
    Row("name taken", NameTakenLine(TERMINAL, QStringLiteral("一号厅~2")),
        QStringLiteral("◆终端名称【一号厅】已被占用，本联接称为【一号厅~2】"));
    Row("unit lost", UnitHealthAlertLine(ADDRESS, UnitShown(2, QString()), UnitHealth::Lost),
        QStringLiteral("◆终端设备[127.0.0.1]报警器2串口断开！"));
    Row("unit busy with place",
        UnitHealthAlertLine(TERMINAL, UnitShown(3, PLACE), UnitHealth::Busy),
        QStringLiteral("◆终端设备[一号厅]报警器3（B栋3楼东楼梯）串口被占用！"));
    Row("unit absent", UnitHealthAlertLine(ADDRESS, UnitShown(8, QString()), UnitHealth::Absent),
        QStringLiteral("◆终端设备[127.0.0.1]报警器8无串口设备！"));
    Row("unit unknown", UnitHealthAlertLine(ADDRESS, UnitShown(1, QString()), UnitHealth::Unknown),
        QStringLiteral("◆终端设备[127.0.0.1]报警器1状态未知！"));
    Row("balloon", BalloonText(TerminalLostLine(ADDRESS)),
        QStringLiteral("终端设备[127.0.0.1]联接中断！"));
    Row("unit cleared", UnitHealthClearedLine(ADDRESS, UnitShown(3, PLACE)),
        QStringLiteral("◆终端设备[127.0.0.1]报警器3（B栋3楼东楼梯）串口恢复正常"));
    Row("sent from the window", SentFrameLine(QStringLiteral(" FA01020110001A0001000FD8 ")),
        QStringLiteral("←发送【 FA01020110001A0001000FD8 】指令"));
    Row("sent from MQTT",
        SentFromLine(QStringLiteral(" FA01020110001A0001000FD8 "),
                     QStringLiteral("MQTT quillon/site/set")),
        QStringLiteral("←发送【 FA01020110001A0001000FD8 】指令（来自MQTT quillon/site/set）"));
    Row("report confirmed", DeliveryTracker::logLine(REPORT, 2, DeliveryOutcome::Confirmed),
        QStringLiteral("→收到【FA01030200】报警器2执行成功"));
    Row("report no answer", DeliveryTracker::logLine(REPORT, 2, DeliveryOutcome::NoAnswer),
        QStringLiteral("→收到【FA01030200】报警器2无应答"));
    Row("report wrong answer", DeliveryTracker::logLine(REPORT, 2, DeliveryOutcome::WrongAnswer),
        QStringLiteral("→收到【FA01030200】报警器2应答错误"));
    Row("report not written", DeliveryTracker::logLine(REPORT, 2, DeliveryOutcome::NotWritten),
        QStringLiteral("→收到【FA01030200】报警器2未发送"));
    const QString topic = QStringLiteral("quillon/site/一号厅/9/set");
    const QString detail = NoSuchUnitDetail(TERMINAL, QStringLiteral("9"), 8);
    Row("hub refused",
        HubRefusedLine(topic, HubRefusalText(QStringLiteral("unknown_unit")), detail),
        QStringLiteral("◆MQTT指令【quillon/site/一号厅/9/set】未发送：无此报警器（terminal 一号厅 "
                       "has no unit 9 (8 announced)）"));
    Row("refusal bad payload", HubRefusalText(QStringLiteral("bad_payload")),
        QStringLiteral("指令内容无法识别"));
    Row("refusal unknown terminal", HubRefusalText(QStringLiteral("unknown_terminal")),
        QStringLiteral("无此终端"));
    Row("refusal not connected", HubRefusalText(QStringLiteral("not_connected")),
        QStringLiteral("终端未联接"));
    Row("refusal retained", HubRefusalText(QStringLiteral("retained_command")),
        QStringLiteral("保留的指令不执行"));
    Row("refusal stale", HubRefusalText(QStringLiteral("stale_command")),
        QStringLiteral("指令已过时，不执行"));
    Row("refusal online", HubRefusalText(QStringLiteral("terminal_online")),
        QStringLiteral("终端在线，不能删除"));
    Row("refusal of another key", HubRefusalText(QStringLiteral("other")), QStringLiteral("other"));
}

void tst_ServerTexts::panelAndAlertTexts_data()
{
    Columns();
    Row("panel waiting", DeliveryTracker::panelLine(2, Settled(State::Waiting)),
        QStringLiteral("报警器2：等待应答……"));
    Row("panel confirmed", DeliveryTracker::panelLine(2, Settled(State::Confirmed)),
        QStringLiteral("报警器2：已执行（12:03:04）"));
    Row("panel no answer", DeliveryTracker::panelLine(2, Settled(State::NoAnswer)),
        QStringLiteral("报警器2：无应答"));
    Row("panel wrong answer", DeliveryTracker::panelLine(2, Settled(State::WrongAnswer)),
        QStringLiteral("报警器2：应答错误"));
    Row("panel not written", DeliveryTracker::panelLine(2, Settled(State::NotWritten)),
        QStringLiteral("报警器2：未发送（串口未打开）"));
    Row("panel unconfirmed", DeliveryTracker::panelLine(2, Settled(State::Unconfirmed)),
        QStringLiteral("报警器2：终端未确认"));
    Row("state confirmed", DeliveryTracker::stateText(Settled(State::Confirmed)),
        QStringLiteral("已执行（12:03:04）"));
    Row("state unconfirmed", DeliveryTracker::stateText(Settled(State::Unconfirmed)),
        QStringLiteral("终端未确认"));
    Row("group all confirmed", GroupLine(8, 8, 0, 0, 0, 0, 0),
        QStringLiteral("全部报警器：8/8已执行"));
    Row("group one silent", GroupLine(8, 7, 0, 1, 0, 0, 0),
        QStringLiteral("全部报警器：7/8已执行，1无应答"));
    Row("group every outcome", GroupLine(15, 1, 2, 3, 4, 5, 0),
        QStringLiteral("全部报警器：1/15已执行，2等待应答，3无应答，4应答错误，5未发送"));
    Row("group unconfirmed", GroupLine(2, 0, 0, 0, 0, 0, 2),
        QStringLiteral("全部报警器：0/2已执行，2终端未确认"));
    Row("health open", HealthText(UnitHealth::Open), QStringLiteral("串口正常"));
    Row("health lost", HealthText(UnitHealth::Lost), QStringLiteral("串口断开"));
    Row("health busy", HealthText(UnitHealth::Busy), QStringLiteral("串口被占用"));
    Row("health absent", HealthText(UnitHealth::Absent), QStringLiteral("无串口设备"));
    Row("health unknown", HealthText(UnitHealth::Unknown), QStringLiteral("状态未知"));
    Row("unit shown", UnitShown(3, QString()), QStringLiteral("3"));
    Row("unit shown with place", UnitShown(3, PLACE), QStringLiteral("3（B栋3楼东楼梯）"));
    Row("unit", UnitName(3), QStringLiteral("报警器3"));
    Row("unit with place", UnitName(3, PLACE), QStringLiteral("报警器3（B栋3楼东楼梯）"));
    Row("unit description", UnitDescription(TERMINAL, PLACE),
        QStringLiteral("终端：一号厅；位置：B栋3楼东楼梯"));
    Row("unit description terminal", UnitDescription(TERMINAL, QString()),
        QStringLiteral("终端：一号厅"));
    Row("unit description place", UnitDescription(QString(), PLACE),
        QStringLiteral("位置：B栋3楼东楼梯"));
    Row("unit description none", UnitDescription(QString(), QString()), QString());
    Row("unit place", UnitPlace(1, PLACE), QStringLiteral("报警器1：B栋3楼东楼梯"));
    const QStringList places{UnitPlace(1, PLACE), UnitPlace(2, QStringLiteral("大厅"))};
    Row("row description", RowDescription(TERMINAL, places),
        QStringLiteral("终端：一号厅；报警器1：B栋3楼东楼梯；报警器2：大厅"));
    Row("row description without terminal", RowDescription(QString(), places),
        QStringLiteral("报警器1：B栋3楼东楼梯；报警器2：大厅"));
    Row("row description terminal only", RowDescription(TERMINAL, {}),
        QStringLiteral("终端：一号厅"));
    const QStringList faults{UnitFault(UnitName(2), HEALTH_LOST), ALERT_TERMINAL_LOST};
    Row("grid cell", GridCellName(GRID_HEADERS[2], ADDRESS), QStringLiteral("终端IP：127.0.0.1"));
    Row("grid cell empty", GridCellName(GRID_HEADERS[4], QString()),
        QStringLiteral("报警器个数：无"));
    Row("grid cell with faults", GridCellName(GRID_HEADERS[4], QStringLiteral("2"), faults),
        QStringLiteral("报警器个数：2，告警：报警器2串口断开、联接中断"));
    Row("grid alert tip", GridAlertTip(faults), QStringLiteral("⚠告警：报警器2串口断开、联接中断"));
    Row("grid secure cell",
        GridSecureCellName(GRID_HEADERS[2], ADDRESS, QStringLiteral("terminal-1")),
        QStringLiteral("终端IP：127.0.0.1，TLS 证书【terminal-1】"));
    Row("grid security tip", GridSecurityTip(QStringLiteral("terminal-1")),
        QStringLiteral("TLS 证书【terminal-1】"));
    Row("health mark", HealthMarkName(4, UnitHealth::Absent),
        QStringLiteral("报警器4串口状态：无串口设备"));
    Row("health tip", UnitHealthTip(2, UnitHealth::Unknown), QStringLiteral("报警器2：状态未知"));
    Row("health tip with names",
        UnitHealthTip(3, UnitHealth::Lost, UnitDescription(TERMINAL, PLACE)),
        QStringLiteral("报警器3：串口断开\n终端：一号厅；位置：B栋3楼东楼梯"));
    Row("option description", UnitOptionDescription(UnitHealth::Busy, QString()),
        QStringLiteral("串口被占用"));
    Row("option description with names",
        UnitOptionDescription(UnitHealth::Open, UnitDescription(TERMINAL, PLACE)),
        QStringLiteral("串口正常；终端：一号厅；位置：B栋3楼东楼梯"));
    Row("alert state active", AlertStateText(true, HEALTH_LOST), QStringLiteral("▲ 串口断开"));
    Row("alert state cleared", AlertStateText(false, ALERT_BROKER_LOST),
        QStringLiteral("○ 已恢复：MQTT服务器联接中断"));
    Row("alert of a unit",
        AlertList::describe(
            MakeAlert(ADDRESS, QStringLiteral("报警器2"), HEALTH_LOST, QString(), true, false)),
        QStringLiteral("终端设备[127.0.0.1]报警器2串口断开，未确认"));
    Row("alert of a unit cleared",
        AlertList::describe(
            MakeAlert(ADDRESS, QStringLiteral("报警器2"), HEALTH_LOST, QString(), false, true)),
        QStringLiteral("终端设备[127.0.0.1]报警器2串口断开，已恢复，已确认"));
    Row("alert of a terminal",
        AlertList::describe(
            MakeAlert(TERMINAL, QString(), ALERT_TERMINAL_LOST, QString(), true, true)),
        QStringLiteral("终端设备[一号厅]联接中断，已确认"));
    Row("alert of the broker",
        AlertList::describe(MakeAlert(QString(), QString(), ALERT_BROKER_LOST,
                                      QStringLiteral("refused"), true, false)),
        QStringLiteral("本服务器MQTT服务器联接中断（refused），未确认"));
    Row("alert of the store cleared",
        AlertList::describe(MakeAlert(QString(), QString(), ALERT_HISTORY_FAILING,
                                      QStringLiteral("disk full"), false, false)),
        QStringLiteral("本服务器历史记录存储失败（disk full），已恢复，未确认"));
    Row("alert new", AlertNewLine(QStringLiteral("终端设备[127.0.0.1]联接中断，未确认")),
        QStringLiteral("新告警：终端设备[127.0.0.1]联接中断，未确认"));
    Row("alert acknowledged",
        AlertAcknowledgedLine(QStringLiteral("终端设备[127.0.0.1]联接中断，已确认")),
        QStringLiteral("已确认：终端设备[127.0.0.1]联接中断，已确认"));
    Row("alerts acknowledged", AlertAllAcknowledgedLine(12),
        QStringLiteral("已确认全部告警（12条）"));
    Row("caption without alerts", AlertCaption(WINDOW_TITLE, 0), QStringLiteral("QuillonV1.0"));
    Row("caption with alerts", AlertCaption(WINDOW_TITLE, 3),
        QStringLiteral("QuillonV1.0 [未确认告警3条]"));
    Row("config held", ConfigHeldText(QStringLiteral("/etc/quillon/quillon_server.ini")),
        QStringLiteral("    配置文件【/etc/quillon/quillon_server.ini】已由运行中的服务器使用，"
                       "本程序不再启动！   "));
}

void tst_ServerTexts::connectionDetails_data()
{
    Columns();
    Row("connection", ConnectionName(1, 3, ADDRESS, 50123),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123"));
    Row("connection of a terminal", ConnectionName(1, 3, ADDRESS, 50123, TERMINAL),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123, terminal \"一号厅\""));
    Row("opened", ConnectionOpenedDetail(2, 4, QStringLiteral("::1"), 40000),
        QStringLiteral("slot 2: connection 4 from ::1 port 40000 accepted"));
    Row("closed", ConnectionClosedDetail(2, 4, QStringLiteral("::1"), 40000),
        QStringLiteral("slot 2: connection 4 from ::1 port 40000 closed"));
    Row("named", TerminalNamedDetail(1, 3, TERMINAL, NAME_FROM_FRAME, 8),
        QStringLiteral(
            "slot 1: connection 3 is terminal \"一号厅\" (its own name), 8 unit name(s)"));
    Row("named by certificate",
        TerminalNamedDetail(1, 3, QStringLiteral("t-1"), NAME_FROM_CERTIFICATE, 0),
        QStringLiteral("slot 1: connection 3 is terminal \"t-1\" (its certificate's name), 0 unit "
                       "name(s)"));
    Row("named by address", TerminalNamedDetail(1, 3, ADDRESS, NAME_FROM_ADDRESS, 0),
        QStringLiteral("slot 1: connection 3 is terminal \"127.0.0.1\" (no name sent: its "
                       "address), 0 unit name(s)"));
    Row("name taken", NameTakenDetail(2, TERMINAL, 1, QStringLiteral("一号厅~2")),
        QStringLiteral("slot 2: terminal name \"一号厅\" is in use by the live connection on slot "
                       "1, this one is \"一号厅~2\""));
    Row("name refused", NameRefusedDetail(1, 3, TERMINAL, QStringLiteral("terminal-1")),
        QStringLiteral("slot 1: connection 3 names itself \"一号厅\" but its certificate names "
                       "\"terminal-1\": names refused, it goes by \"terminal-1\""));
    Row("names not understood", NamesIgnoredDetail(1, 3, NAMES_NOT_UNDERSTOOD),
        QStringLiteral("slot 1: connection 3: names frame ignored, not one whole frame of clean "
                       "UTF-8 names"));
    Row("names early", NamesIgnoredDetail(1, 3, NAMES_BEFORE_ANNOUNCEMENT),
        QStringLiteral("slot 1: connection 3: names frame ignored, it came before the "
                       "announcement"));
    Row("names late", NamesIgnoredDetail(1, 3, NAMES_TOO_LATE),
        QStringLiteral("slot 1: connection 3: names frame ignored, the terminal's name was "
                       "settled already"));
    Row("announcement missing", AnnouncementMissingDetail(5, 10000),
        QStringLiteral("slot 5: no announcement within 10000 ms, closing"));
    Row("made room", MadeRoomDetail(1, 3, ADDRESS, 50123),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123 has not announced, closed "
                       "for a newcomer"));
    Row("gave way", GaveWayDetail(1, 3, ADDRESS, 50123),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123 gave way to a verified TLS "
                       "terminal"));
    const QString causes = StormListDetail({StormCountDetail(PENDING_CLOSED_DETAIL, 3),
                                            StormCountDetail(PendingDeadlineDetail(10000), 9)});
    Row("storm", StormDetail(12, 60, StormListDetail({ADDRESS, StormMoreSourcesDetail(4)}), causes),
        QStringLiteral("12 connection(s) refused or dropped before verification (at most one "
                       "such line in 60 s); from 127.0.0.1, 4 more addresses; causes: closed by "
                       "the peer (3), not verified or announced within 10000 ms (9)"));
    Row("storm causes",
        QStringList{PENDING_ADDRESS_FULL_DETAIL, PENDING_FULL_DETAIL, SLOTS_TRUSTED_DETAIL,
                    NoAnnouncementDetail(64)}
            .join(QLatin1Char('|')),
        QStringLiteral("gave way to a newer connection from its address|gave way to a newer "
                       "connection|every slot holds a verified terminal|no announcement in its "
                       "first 64 bytes"));
    Row("cannot listen", CannotListenDetail(50000, QStringLiteral("The address is protected")),
        QStringLiteral("cannot listen on TCP port 50000: The address is protected"));
    Row("not a port", NotAPortDetail(QStringLiteral("5x")),
        QStringLiteral("cannot listen: '5x' is not a TCP port from 0 to 65535"));
    Row("no terminal", NoTerminalName(7), QStringLiteral("slot 7: no terminal"));
}

void tst_ServerTexts::commandDetails_data()
{
    Columns();
    Row("sent to another connection", SentToNewConnectionDetail(1, 3, 4),
        QStringLiteral("slot 1: picked connection 3 is gone, sending to connection 4"));
    Row("sent", SentDetail(QStringLiteral("←发送【 FA01020110001A0001000FD8 】指令"), TERMINAL, 2),
        QStringLiteral("←发送【 FA01020110001A0001000FD8 】指令 (一号厅, unit 2)"));
    Row("group sent", GroupSentDetail(1, 3, 5, 6, 8),
        QStringLiteral("slot 1: connection 3: command 5 to all units, 6 of 8 frames sent"));
    Row("counted",
        DeliveryCountedDetail(DeliveryTracker::logLine(REPORT, 2, DeliveryOutcome::Confirmed), 1, 3,
                              ADDRESS, 50123),
        QStringLiteral(
            "→收到【FA01030200】报警器2执行成功 (slot 1: connection 3 from 127.0.0.1 port "
            "50123)"));
    Row("report ignored", DeliveryIgnoredDetail(1, 3, ADDRESS, 50123, REPORT),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123: report FA01030200 not "
                       "counted, no latest command of this connection waits for it"));
    Row("report unknown", DeliveryUnknownDetail(1, 3, ADDRESS, 50123, QStringLiteral("FA01030907")),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123: report FA01030907 not "
                       "understood, no unit 1 to 8 or no known outcome"));
    Row("panel state",
        DeliveryLineDetail(TERMINAL, 2, QStringLiteral("报警器2：已执行（12:03:04）")),
        QStringLiteral("一号厅, unit 2: alarm panel state line: 报警器2：已执行（12:03:04）"));
    Row("record from MQTT",
        CommandRecordDetail(17, ADDRESS, 3, 2, QStringLiteral("声音1+闪光"),
                            QStringLiteral("已执行（12:03:04）"), 23,
                            QStringLiteral("MQTT quillon/site/set")),
        QStringLiteral("command 17: 127.0.0.1 connection 3 unit 2 声音1+闪光: 已执行（12:03:04） "
                       "after 23 ms, from MQTT"));
    Row("record from the window",
        CommandRecordDetail(18, ADDRESS, 3, 2, QStringLiteral("关闭"), QStringLiteral("无应答"),
                            1500, QString()),
        QStringLiteral("command 18: 127.0.0.1 connection 3 unit 2 关闭: 无应答 after 1500 ms"));
    Row("record long origin and address",
        CommandRecordDetail(
            9000000000ULL, QStringLiteral("fe80:0000:0000:0000:0202:b3ff:fe1e:8329%enp0s31f6"), 12,
            8, QString(), QStringLiteral("终端未确认"), -1, QStringLiteral("全部（operator）")),
        QStringLiteral("command 9000000000: fe80:0000:0000:0000:0202:b3ff:fe1e:8329 connection "
                       "12 unit 8 : 终端未确认 after -1 ms, from 全部（opera"));
    Row("health received",
        HealthReceivedDetail(1, 3, ADDRESS, 50123, QStringLiteral("FA01040201"), UnitHealth::Lost),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123: health FA01040201, "
                       "串口断开"));
    Row("health ignored", HealthIgnoredDetail(1, 3, ADDRESS, 50123, QStringLiteral("FA01040907")),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123: health FA01040907 not "
                       "understood, no unit 1 to 8 or no known state"));
    Row("health before announcement",
        HealthNotAnnouncedDetail(1, 3, ADDRESS, 50123, QStringLiteral("FA01040201"), 0),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123: health FA01040201 "
                       "ignored, the terminal has not announced"));
    Row("health beyond announced",
        HealthNotAnnouncedDetail(1, 3, ADDRESS, 50123, QStringLiteral("FA01040601"), 4),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123: health FA01040601 "
                       "ignored, the terminal announced units 1 to 4"));
    Row("health ignored summary", HealthIgnoredSummaryDetail(1, 3, ADDRESS, 50123, 95, 100),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123: 95 more health frame(s) "
                       "ignored, 100 in all"));
    Row("health held", HealthHeldDetail(ADDRESS, 2, 10, 60),
        QStringLiteral("terminal 127.0.0.1 unit 2 line state changes more than 10 times in 60 s: "
                       "the next changes are held back until then"));
    Row("health released", HealthReleasedDetail(ADDRESS, 2, 7, 60, UnitHealth::Open),
        QStringLiteral("terminal 127.0.0.1 unit 2: 7 line state changes held back in 60 s, now "
                       "串口正常"));
}

void tst_ServerTexts::commandLineAndSettings_data()
{
    Columns();
    const QString file = QStringLiteral("/etc/quillon/quillon_server.ini");
    Row("config held", ConfigHeldMessage(file, QStringLiteral("/run/quillon/server.lock")),
        QStringLiteral("a running server holds the configuration /etc/quillon/quillon_server.ini "
                       "(lock /run/quillon/server.lock)"));
    Row("cannot listen", CannotListenMessage(50000), QStringLiteral("cannot listen on port 50000"));
    Row("configuration", ConfigurationDetail(file),
        QStringLiteral("configuration /etc/quillon/quillon_server.ini"));
    Row("started", StartedDetail(QStringLiteral("quillon_server"), QStringLiteral("1.4.0")),
        QStringLiteral("quillon_server 1.4.0 started"));
    Row("started headless",
        StartedHeadlessDetail(QStringLiteral("quillon_server"), QStringLiteral("1.4.0")),
        QStringLiteral("quillon_server 1.4.0 started without a window"));
    Row("no hub", NoHubDetail(BadBrokerSettingMessage(QStringLiteral("tcp://x"))),
        QStringLiteral("MQTT broker tcp://x is not mqtt://HOST:PORT or mqtts://HOST:PORT - no MQTT "
                       "hub"));
    Row("help config", HelpConfig(QStringLiteral("quillon_server.ini")),
        QStringLiteral("Read the configuration from <file> instead of "
                       "/etc/quillon/quillon_server.ini (the package) or "
                       "$XDG_CONFIG_HOME/quillon/quillon_server.ini."));
    Row("forget without broker", ForgetNoBrokerMessage(),
        QStringLiteral("--forget needs an MQTT broker ([MQTT] Broker or --mqtt)"));
    Row("forget unreachable", ForgetUnreachableMessage(QStringLiteral("mqtt://127.0.0.1:1883")),
        QStringLiteral("cannot reach the MQTT broker mqtt://127.0.0.1:1883"));
    Row("forget sent", ForgetSentMessage(TERMINAL, QStringLiteral("quillon/site/forget")),
        QStringLiteral("asked the hub to forget terminal 一号厅 (quillon/site/forget)"));
    Row("bad port option", BadPortOptionMessage(QStringLiteral("0")),
        QStringLiteral("--port 0 is not a port number from 1 to 65535"));
    Row("bad broker option", BadBrokerOptionMessage(QStringLiteral("http://x")),
        QStringLiteral("--mqtt http://x is not mqtt://HOST:PORT or mqtts://HOST:PORT"));
    Row("not an ini file", NotAnIniFileMessage(file),
        QStringLiteral("configuration file /etc/quillon/quillon_server.ini is not a valid INI "
                       "file"));
    Row("bad port setting", BadPortSettingMessage(file),
        QStringLiteral("/etc/quillon/quillon_server.ini: [Server] Port must be a number from 1 to "
                       "65535"));
    Row("bad boolean",
        BadBooleanMessage(QStringLiteral("TLS"), QStringLiteral("Required"),
                          QStringLiteral("maybe")),
        QStringLiteral("[TLS] Required must be true, false, yes, no, on, off, 1 or 0, not "
                       "\"maybe\""));
    Row("not a file",
        NotAFileMessage(QStringLiteral("/dev/zero"), QStringLiteral("not a regular file")),
        QStringLiteral("/dev/zero cannot be used: not a regular file"));
    Row("in file", InFileMessage(file, CERT_WITHOUT_KEY_MESSAGE),
        QStringLiteral("/etc/quillon/quillon_server.ini: [MQTT] CertFile and KeyFile go together: "
                       "give both or neither"));
    Row("bad broker setting", BadBrokerSettingMessage(QStringLiteral("tcp://x")),
        QStringLiteral("MQTT broker tcp://x is not mqtt://HOST:PORT or mqtts://HOST:PORT"));
    Row("wildcard prefix", WildcardPrefixMessage(QStringLiteral("quillon/#")),
        QStringLiteral("topic prefix quillon/# holds an MQTT wildcard"));
    Row("password unreadable",
        PasswordUnreadableMessage(QStringLiteral("/etc/quillon/mqtt.pw"),
                                  QStringLiteral("No such file")),
        QStringLiteral("MQTT password file /etc/quillon/mqtt.pw cannot be read: No such file"));
    Row("bad database", BadHistoryDatabaseMessage(QStringLiteral("mysql://x")),
        QStringLiteral("[History] Database mysql://x is not a file path, sqlite:PATH or "
                       "postgresql://USER@HOST[:PORT]/DATABASE"));
    Row("bad days", BadHistoryDaysMessage(QStringLiteral("0")),
        QStringLiteral("[History] Days 0 is not a number of days from 1 to 100000"));
    Row("bad megabytes", BadHistoryMegabytesMessage(QStringLiteral("-1")),
        QStringLiteral("[History] MaxMegabytes -1 is not a number from 1 to 10000000"));
    Row("bad log megabytes",
        BadLogMegabytesMessage(QStringLiteral("DailyMegabytes"), QStringLiteral("x")),
        QStringLiteral("[Log] DailyMegabytes x is not a number from 1 to 10000000"));
    Row("log total below daily", LogTotalBelowDailyMessage(10, 20),
        QStringLiteral("[Log] TotalMegabytes 10 is less than DailyMegabytes 20"));
    Row("history password unreadable",
        HistoryPasswordUnreadableMessage(QStringLiteral("pw"), QStringLiteral("Permission denied")),
        QStringLiteral("history password file pw cannot be read: Permission denied"));
    Row("bad time option",
        BadTimeOptionMessage(QStringLiteral("since"), QStringLiteral("yesterday")),
        QStringLiteral("--since yesterday is not a time YYYY-MM-DD[ HH:MM[:SS]]"));
    Row("bad unit option", BadUnitOptionMessage(QStringLiteral("9")),
        QStringLiteral("--unit 9 is not an alarm unit from 1 to 8"));
    Row("bad outcome option", BadOutcomeOptionMessage(QStringLiteral("done")),
        QStringLiteral("--outcome done is not an outcome (see --help)"));
    Row("history only option", HistoryOnlyOptionMessage(QStringLiteral("csv")),
        QStringLiteral("--csv goes with --history"));
    Row("reload", ReloadDetail(file),
        QStringLiteral("signal 1 received: reading the configuration "
                       "/etc/quillon/quillon_server.ini again"));
    Row("reload refused", ReloadRefusedDetail(QStringLiteral("bad port")),
        QStringLiteral("configuration not reloaded, the running one stays: bad port"));
    Row("reload tls", ReloadTlsDetail(QStringLiteral("server-1")),
        QStringLiteral("configuration reloaded: TLS for new handshakes with certificate server-1; "
                       "connected terminals stay"));
    Row("reload port", ReloadPortDetail(50000, 50001),
        QStringLiteral("configuration reloaded: listening on port 50001 instead of 50000; "
                       "connected terminals stay"));
    Row("reload port failed", ReloadPortFailedDetail(80, 50000),
        QStringLiteral("configuration reloaded, but port 80 cannot be opened: still listening on "
                       "50000"));
    Row("reload history", ReloadHistoryDetail(QStringLiteral("sqlite:/var/lib/quillon/h.db")),
        QStringLiteral("configuration reloaded: the history is written to "
                       "sqlite:/var/lib/quillon/h.db from now on"));
    Row("reload history failed",
        ReloadHistoryFailedDetail(QStringLiteral("b.db"), QStringLiteral("locked"),
                                  QStringLiteral("a.db")),
        QStringLiteral("configuration reloaded, but the history store b.db cannot be opened: "
                       "locked; still writing to a.db"));
    Row("reload retention", ReloadRetentionDetail(30, 10000000),
        QStringLiteral("configuration reloaded: the history keeps 30 days, at most 10000000 MB"));
}

void tst_ServerTexts::historyTexts_data()
{
    Columns();
    const QString where = QStringLiteral("sqlite:/var/lib/quillon/history.db");
    Row("unreadable", HistoryUnreadableMessage(where, QStringLiteral("locked")),
        QStringLiteral("history store sqlite:/var/lib/quillon/history.db cannot be read: locked"));
    Row("no driver", NoSqlDriverDetail(QStringLiteral("QPSQL")),
        QStringLiteral("Qt SQL driver QPSQL is not installed"));
    Row("missing", HistoryMissingDetail(QStringLiteral("/x/h.db")),
        QStringLiteral("no history store at /x/h.db"));
    Row("no directory", HistoryNoDirectoryDetail(QStringLiteral("/x")),
        QStringLiteral("directory /x cannot be made"));
    Row("failing", HistoryFailingDetail(where, QStringLiteral("disk full")),
        QStringLiteral("history store sqlite:/var/lib/quillon/history.db cannot be written: disk "
                       "full; alarms go on, the rows wait in memory and the store is tried "
                       "again"));
    Row("recovered", HistoryRecoveredDetail(where, 40, 0),
        QStringLiteral("history store sqlite:/var/lib/quillon/history.db is written again, 40 "
                       "rows that waited go in"));
    Row("recovered with losses", HistoryRecoveredDetail(where, 100000, 25),
        QStringLiteral("history store sqlite:/var/lib/quillon/history.db is written again, 100000 "
                       "rows that waited go in, 25 rows were let go while it failed"));
    Row("lost at the end", HistoryLostAtEndDetail(where, 7),
        QStringLiteral("history store sqlite:/var/lib/quillon/history.db: 7 rows that waited "
                       "could not be written before the end"));
    Row("near the bound",
        HistoryNearBoundDetail(where, 950LL * 1024 * 1024 + 5, 1000LL * 1024 * 1024),
        QStringLiteral("history store sqlite:/var/lib/quillon/history.db holds 950 MB of its "
                       "bound of 1000 MB ([History] MaxMegabytes); at the bound its oldest rows "
                       "are removed"));
    Row("opened", HistoryOpenedDetail(where),
        QStringLiteral("history store sqlite:/var/lib/quillon/history.db"));
    Row("window origin", HistoryWindowOrigin(false, QStringLiteral("op")),
        QStringLiteral("窗口（op）"));
    Row("all units origin", HistoryWindowOrigin(true, QStringLiteral("op")),
        QStringLiteral("全部（op）"));
    Row("connected", HistoryConnectedText(QStringLiteral("50123")),
        QStringLiteral("终端联接，端口50123"));
    Row("announced", HistoryAnnouncedText(QStringLiteral("8")), QStringLiteral("报警器个数8"));
    Row("outcome confirmed", HistoryOutcomeText(QStringLiteral("confirmed")),
        QStringLiteral("已执行"));
    Row("outcome no answer", HistoryOutcomeText(QStringLiteral("no_answer")),
        QStringLiteral("无应答"));
    Row("outcome wrong answer", HistoryOutcomeText(QStringLiteral("wrong_answer")),
        QStringLiteral("应答错误"));
    Row("outcome not written", HistoryOutcomeText(QStringLiteral("not_written")),
        QStringLiteral("未发送"));
    Row("outcome unconfirmed", HistoryOutcomeText(QStringLiteral("unconfirmed")),
        QStringLiteral("终端未确认"));
    Row("outcome pending", HistoryOutcomeText(QStringLiteral("pending")), QStringLiteral("未知"));
    Row("outcome other", HistoryOutcomeText(QStringLiteral("other")), QStringLiteral("other"));
    Row("detail confirmed", HistoryOutcomeDetail(QStringLiteral("confirmed"), false), QString());
    Row("detail no answer", HistoryOutcomeDetail(QStringLiteral("no_answer"), false),
        QStringLiteral("报警器在应答时限内未应答"));
    Row("detail wrong answer", HistoryOutcomeDetail(QStringLiteral("wrong_answer"), false),
        QStringLiteral("报警器的应答与指令不符"));
    Row("detail not written", HistoryOutcomeDetail(QStringLiteral("not_written"), false),
        QStringLiteral("串口未打开"));
    Row("detail unconfirmed", HistoryOutcomeDetail(QStringLiteral("unconfirmed"), false),
        QStringLiteral("终端未报告结果"));
    Row("detail unconfirmed gone", HistoryOutcomeDetail(QStringLiteral("unconfirmed"), true),
        QStringLiteral("终端联接中断，未报告结果"));
    const QStringList kinds{QStringLiteral("terminal_connected"),
                            QStringLiteral("terminal_announced"),
                            QStringLiteral("terminal_dropped"),
                            QStringLiteral("unit_health"),
                            QStringLiteral("alert"),
                            QStringLiteral("alert_cleared"),
                            QStringLiteral("server_started"),
                            QStringLiteral("server_stopped"),
                            QStringLiteral("server_reloaded"),
                            QStringLiteral("other")};
    QStringList events;
    for (const QString& kind : kinds)
        events << HistoryEventText(kind);
    Row("events", events.join(QLatin1Char('|')),
        QStringLiteral("终端联接|终端报告报警器个数|终端断开|串口状态|告警|告警解除|服务器启动|"
                       "服务器停止|服务器重读配置|other"));
    Row("page", HistoryPageText(2, 50), QStringLiteral("第2页，50条"));
    Row("unavailable", HistoryUnavailableText(QStringLiteral("locked")),
        QStringLiteral("历史记录无法读取：locked"));
    Row("exported", HistoryExportedText(1234567, QStringLiteral("/tmp/h.csv")),
        QStringLiteral("已导出1234567条：/tmp/h.csv"));
    Row("export failed",
        HistoryExportFailedText(QStringLiteral("/tmp/h.csv"), QStringLiteral("disk full")),
        QStringLiteral("导出失败：/tmp/h.csv（disk full）"));
}

void tst_ServerTexts::hubTexts_data()
{
    Columns();
    Row("json", PayloadJsonDetail(QStringLiteral("unterminated object")),
        QStringLiteral("JSON not understood: unterminated object"));
    Row("not connected", TerminalNotConnectedDetail(TERMINAL),
        QStringLiteral("terminal 一号厅 is not connected"));
    Row("no such terminal", NoSuchTerminalDetail(TERMINAL), QStringLiteral("no terminal 一号厅"));
    Row("no unit announced", NoUnitAnnouncedDetail(TERMINAL),
        QStringLiteral("terminal 一号厅 has announced no unit"));
    Row("no such unit", NoSuchUnitDetail(TERMINAL, QStringLiteral("9"), 8),
        QStringLiteral("terminal 一号厅 has no unit 9 (8 announced)"));
    Row("origin", MqttOrigin(QStringLiteral("quillon/site/set")),
        QStringLiteral("MQTT quillon/site/set"));
    Row("device", HubDeviceName(QStringLiteral("site"), TERMINAL),
        QStringLiteral("Quillon site 一号厅"));
    Row("started",
        HubStartedDetail(QStringLiteral("mqtt://127.0.0.1:1883"), QStringLiteral("quillon/site")),
        QStringLiteral("MQTT hub for mqtt://127.0.0.1:1883 under quillon/site"));
    Row("units removed", UnitsRemovedDetail(TERMINAL, 5, 8),
        QStringLiteral("MQTT: terminal 一号厅: units 5 to 8 removed from the broker"));
    Row("stale unknown", StaleCommandDetail(-1, 60000),
        QStringLiteral("kept by the broker while the hub was away for an unknown time, longer "
                       "than the 60000 ms a command may wait"));
    Row("stale", StaleCommandDetail(3600000000LL, 60000),
        QStringLiteral("kept by the broker while the hub was away for 3600000000 ms, longer than "
                       "the 60000 ms a command may wait"));
    Row("online", TerminalOnlineDetail(TERMINAL), QStringLiteral("terminal 一号厅 is connected"));
    Row("prefix taken",
        HubPrefixTakenDetail(QStringLiteral("quillon/site"), QStringLiteral("ab12"),
                             QStringLiteral("host-a"), QStringLiteral("2027-01-03T12:00:00")),
        QStringLiteral("MQTT hub not started: another server (instance ab12 on host host-a, since "
                       "2027-01-03T12:00:00) is online under the topic prefix quillon/site on "
                       "this broker; give each server a site of its own ([MQTT] Site= or "
                       "TopicPrefix=, or --site)"));
    Row("prefix taken unknown host",
        HubPrefixTakenDetail(QStringLiteral("quillon/site"), QStringLiteral("ab12"), QString(),
                             QString()),
        QStringLiteral("MQTT hub not started: another server (instance ab12 on host ?, since ?) "
                       "is online under the topic prefix quillon/site on this broker; give each "
                       "server a site of its own ([MQTT] Site= or TopicPrefix=, or --site)"));
    Row("stale terminal", StaleTerminalDetail(TERMINAL),
        QStringLiteral("MQTT: terminal 一号厅 from an earlier run set offline"));
    Row("empty message", EmptyMessageDetail(QStringLiteral("quillon/site/set")),
        QStringLiteral("MQTT: empty message on quillon/site/set ignored"));
    Row("settings refused",
        MqttSettingsRefusedDetail(QStringLiteral("mqtts://b:8883"), QStringLiteral("no CA")),
        QStringLiteral("MQTT: settings for mqtts://b:8883 refused: no CA"));
    Row("step failed", MqttStepFailedDetail(MQTT_STEP_KEEP_ALIVE, QStringLiteral("timeout")),
        QStringLiteral("keep-alive failed: timeout"));
    Row("refused cause", MqttRefusedCause(QStringLiteral("Connection refused")),
        QStringLiteral("refused: nothing listens on the broker's port (Connection refused)"));
    Row("unreachable cause", MqttUnreachableCause(QStringLiteral("timeout")),
        QStringLiteral("unreachable: no route to the broker or no answer (timeout)"));
    Row("untrusted cause", MqttUntrustedCause(QStringLiteral("self signed")),
        QStringLiteral("the broker's certificate is not trusted or not made out to its address "
                       "(self signed)"));
    Row("name mismatch cause",
        MqttNameMismatchCause(QStringLiteral("broker.lan"), QStringLiteral("mismatch")),
        QStringLiteral("the broker's certificate is not made out to broker.lan (mismatch)"));
    Row("lost", MqttLostDetail(QStringLiteral("mqtt://b:1883"), QStringLiteral("read failed: EOF")),
        QStringLiteral("MQTT: connection to mqtt://b:1883 lost (read failed: EOF)"));
    Row("cannot connect",
        MqttCannotConnectDetail(QStringLiteral("mqtt://b:1883"), QStringLiteral("refused")),
        QStringLiteral("MQTT: cannot connect to mqtt://b:1883 (refused), trying again"));
    Row("publish failed",
        MqttPublishFailedDetail(QStringLiteral("q/s/t"), QStringLiteral("no conn")),
        QStringLiteral("MQTT: publishing on q/s/t failed: no conn"));
    Row("subscribe failed",
        MqttSubscribeFailedDetail(QStringLiteral("q/#"), QStringLiteral("denied")),
        QStringLiteral("MQTT: subscribing to q/# failed: denied"));
    Row("connected", MqttConnectedDetail(QStringLiteral("mqtt://b:1883")),
        QStringLiteral("MQTT: connected to mqtt://b:1883"));
}

// Names and places come from terminals and operators: a "%1" in one is text, never a place for
// the next value.
void tst_ServerTexts::valuesAreFilledOnce_data()
{
    Columns();
    Row("named", TerminalNamedDetail(1, 3, QStringLiteral("厅%1"), NAME_FROM_FRAME, 8),
        QStringLiteral("slot 1: connection 3 is terminal \"厅%1\" (its own name), 8 unit name(s)"));
    Row("name taken detail", NameTakenDetail(2, QStringLiteral("a%3"), 1, QStringLiteral("a%3~2")),
        QStringLiteral("slot 2: terminal name \"a%3\" is in use by the live connection on slot 1, "
                       "this one is \"a%3~2\""));
    Row("connection of a terminal", ConnectionName(1, 3, ADDRESS, 50123, QStringLiteral("%1%2")),
        QStringLiteral("slot 1: connection 3 from 127.0.0.1 port 50123, terminal \"%1%2\""));
    Row("names ignored", NamesIgnoredDetail(1, 3, QStringLiteral("%1")),
        QStringLiteral("slot 1: connection 3: names frame ignored, %1"));
    Row("unit alert",
        UnitHealthAlertLine(QStringLiteral("%2"), UnitShown(3, QStringLiteral("%1楼")),
                            UnitHealth::Lost),
        QStringLiteral("◆终端设备[%2]报警器3（%1楼）串口断开！"));
    Row("name refused", NameRefusedLine(ADDRESS, QStringLiteral("%3"), QStringLiteral("%2")),
        QStringLiteral("◆终端设备[127.0.0.1]自称【%3】与证书【%2】不符，已拒绝其名称"));
    Row("name taken", NameTakenLine(QStringLiteral("%2"), QStringLiteral("%2~2")),
        QStringLiteral("◆终端名称【%2】已被占用，本联接称为【%2~2】"));
    Row("hub refused",
        HubRefusedLine(QStringLiteral("q/%2/set"),
                       HubRefusalText(QStringLiteral("unknown_terminal")),
                       NoSuchTerminalDetail(QStringLiteral("%3"))),
        QStringLiteral("◆MQTT指令【q/%2/set】未发送：无此终端（no terminal %3）"));
    Row("no such unit", NoSuchUnitDetail(QStringLiteral("%3"), QStringLiteral("%1"), 8),
        QStringLiteral("terminal %3 has no unit %1 (8 announced)"));
    Row("alert",
        AlertSentence(QStringLiteral("%1"), UnitName(2, QStringLiteral("%3")), HEALTH_LOST,
                      QStringLiteral("%2"), false, true),
        QStringLiteral("终端设备[%1]报警器2（%3）串口断开（%2），已恢复，已确认"));
    Row("grid cell", GridCellName(GRID_HEADERS[4], QStringLiteral("%2"), {QStringLiteral("%1")}),
        QStringLiteral("报警器个数：%2，告警：%1"));
    Row("health tip",
        UnitHealthTip(3, UnitHealth::Lost,
                      UnitDescription(QStringLiteral("%2"), QStringLiteral("%1"))),
        QStringLiteral("报警器3：串口断开\n终端：%2；位置：%1"));
    Row("row description",
        RowDescription(QStringLiteral("%2"), {UnitPlace(1, QStringLiteral("%1"))}),
        QStringLiteral("终端：%2；报警器1：%1"));
    Row("sent", SentDetail(QStringLiteral("←发送【%1】指令"), QStringLiteral("%2"), 2),
        QStringLiteral("←发送【%1】指令 (%2, unit 2)"));
    Row("sent from", SentFromLine(QStringLiteral("%2"), QStringLiteral("MQTT q/%1/set")),
        QStringLiteral("←发送【%2】指令（来自MQTT q/%1/set）"));
    Row("panel state",
        DeliveryLineDetail(QStringLiteral("%3"), 2, DeliveryPanelLine(2, QStringLiteral("%1"))),
        QStringLiteral("%3, unit 2: alarm panel state line: 报警器2：%1"));
    Row("record",
        CommandRecordDetail(5, ADDRESS, 3, 2, QStringLiteral("%8"), DELIVERY_NO_ANSWER, 9,
                            QStringLiteral("%1（op）")),
        QStringLiteral(
            "command 5: 127.0.0.1 connection 3 unit 2 %8: 无应答 after 9 ms, from %1（op）"));
    Row("export failed",
        HistoryExportFailedText(QStringLiteral("/tmp/%2.csv"), QStringLiteral("%1")),
        QStringLiteral("导出失败：/tmp/%2.csv（%1）"));
    Row("exported", HistoryExportedText(3, QStringLiteral("/tmp/%1.csv")),
        QStringLiteral("已导出3条：/tmp/%1.csv"));
    Row("prefix taken",
        HubPrefixTakenDetail(QStringLiteral("q/%2"), QStringLiteral("%3"), QStringLiteral("%4"),
                             QStringLiteral("%1")),
        QStringLiteral("MQTT hub not started: another server (instance %3 on host %4, since %1) is "
                       "online under the topic prefix q/%2 on this broker; give each server a site "
                       "of its own ([MQTT] Site= or TopicPrefix=, or --site)"));
    Row("window origin", HistoryWindowOrigin(true, QStringLiteral("%1")),
        QStringLiteral("全部（%1）"));
    Row("caption", AlertCaption(QStringLiteral("%1"), 2), QStringLiteral("%1 [未确认告警2条]"));
}

QTEST_GUILESS_MAIN(tst_ServerTexts)
#include "tst_servertexts.moc"
