#pragma once

#include "linktls.h"
#include "nameframe.h"
#include "queuedcall.h"
#include "server/listensocket.h"
#include "server/slotframer.h"
#include "server/stormsummary.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QSslSocket;
class QTcpSocket;
class QTimer;

// The server's sockets: the listener Winsock_Svr 0, the connection slots 1 to Svr_Num and the
// text each socket last received. It reports what the grid and the log show through signals.
class ConnectionTable : public QObject
{
    Q_OBJECT
public:
    static constexpr int Svr_Num = 10; // connection slots, also the highest socket number
    // A connection that has not announced itself by then is closed and its slot freed.
    static constexpr int ANNOUNCE_TIMEOUT_MS = 10000;
    // Outside the slots, connections wait until they are verified (TLS) or have announced
    // (plain); one that is neither by then is closed.
    static constexpr int HANDSHAKE_DEADLINE_MS = 5000;
    // At most this many wait, and this many from one address: beyond, the oldest gives way.
    static constexpr int PENDING_MAX = 256;
    static constexpr int PENDING_PER_ADDRESS = 16;
    // A plain connection that has sent this many bytes without an announcement is no terminal.
    static constexpr int PENDING_PLAIN_BYTES = 64;
    // After a refusal or an eviction, newcomers wait outside the slots for this long at least:
    // while no storm goes on, a connection takes its slot (and its row) at once.
    static constexpr int STORM_QUIET_MS = 60000;
    // How long after its announcement a terminal's names frame is waited for (it comes one
    // second after it); a terminal without one then goes by its address.
    static constexpr int NAMES_WAIT_MS = 3000;
    // The tail of a name a second live connection claims: "<name>~2", "<name>~3", ...
    static constexpr char NAME_TAKEN_MARK = '~';

    explicit ConnectionTable(QObject* parent = nullptr);
    ~ConnectionTable() override;

    // The slot sockets Winsock_Svr 1 to Svr_Num, all closed; made once at start-up.
    void createSlotSockets();
    // For tests: a shorter wait for the announcement, in milliseconds.
    void setAnnounceTimeout(int milliseconds);
    // For tests: another wait for the names frame after the announcement, in milliseconds.
    void setNamesWait(int milliseconds);
    // For tests: a shorter handshake deadline, quiet time and summary window, in milliseconds.
    void setStormTimes(int deadline, int quiet, int summaryWindow);
    // Connections waiting outside the slots until they are verified or announced.
    int pendingCount() const { return int(m_pending.size()); }
    // No refusal or eviction within the quiet time: a newcomer may take a free slot at once.
    bool isCalm() const;
    StormSummary& stormSummary() { return m_storm; }
    // TLS for connections that open with a ClientHello; tlsOnly refuses every plain one. Without
    // a usable TLS every connection is plain, as before.
    void setTls(LinkTls tls, bool tlsOnly);
    const LinkTls& tls() const { return m_tls; }
    bool isTlsOnly() const { return m_tlsOnly; }

    // The port a typed text names: a whole number from 0 to 65535, nothing otherwise.
    static std::optional<quint16> PortFromText(const QString& text);
    // Listens on every IPv4 address; on failure socket 0 is closed again and false returned.
    bool listen(quint16 port);
    // Moves the listener to another port while the slots stay connected; on failure it listens
    // on its old port again and false is returned.
    bool relisten(quint16 port);
    // Closes sockets 0 to Svr_Num in that order, raising no close event.
    void closeAll();

    bool isListening() const { return m_listener.isListening(); }
    quint16 listeningPort() const { return m_listener.serverPort(); }
    ListenSocket& listener() { return m_listener; }
    // Slot socket 1 to Svr_Num; nullptr for any other number.
    QTcpSocket* Winsock_Svr(int index) const;
    QString Rcv_Str(int index) const;
    // Names the connection a slot holds now, 0 while the slot is free: a slot reused by another
    // terminal gets a new number.
    quint64 connectionId(int index) const;
    // The peer a slot was accepted from; kept after the slot is freed, empty before the first.
    QString remoteAddress(int index) const;
    quint16 remotePort(int index) const;
    // The connection a slot holds speaks TLS (a plain socket's bytes may go straight to its
    // descriptor, an encrypted one's never), and the name of the certificate it presented.
    bool isEncrypted(int index) const;
    // The connection has shown itself plain (its first byte was no ClientHello): only then may
    // bytes go straight to its descriptor.
    bool isPlain(int index) const;
    QString certificateName(int index) const;

    // Who the terminal on a slot is, settled once per connection after its announcement: the
    // name it sent (under TLS the one its certificate vouches for), else its address, and the
    // names of its units. Two live connections never share a name.
    bool isIdentified(int index) const;
    // The settled name, kept after the slot is freed like its address; empty before it is
    // settled.
    QString terminalName(int index) const;
    // The name came from the terminal or its certificate, not from its address.
    bool isNamed(int index) const;
    // The place the terminal gave unit 1 to 8; empty when it gave none.
    QString unitName(int index, int unit) const;

    void Winsock_Svr_ConnectionRequest(qintptr requestId);
    void Winsock_Svr_DataArrival(int index);
    void Winsock_Svr_Close(int index);
    void Winsock_Svr_Error(int index);
    // One complete frame received on slot index, as hex text: an announcement fills the count.
    void Parse_Announce_Str(int index, const QString& frame);

signals:
    void logLine(const QString& text);
    // A terminal was accepted into a slot: fill its row (time, address, port) and select it.
    void slotAccepted(int slot, const QString& time, const QString& address, const QString& port);
    // A slot was freed by its terminal: empty its row.
    void slotFreed(int slot);
    void alarmCountAnnounced(int slot, const QString& count);
    // The terminal in a slot completed a verified TLS handshake with this certificate.
    void slotSecured(int slot, const QString& certificateName);
    // The connection a slot holds has proven itself: verified over TLS, or announced in plain.
    // Only from here on does it go beyond the grid (the MQTT hub).
    void slotTrusted(int slot);
    // A whole delivery frame FA 01 03 unit outcome from the connection that holds the slot.
    void deliveryFrameReceived(int slot, quint64 connection, const QByteArray& frame);
    // A whole health frame FA 01 04 unit state from the connection that holds the slot.
    void healthFrameReceived(int slot, quint64 connection, const QByteArray& frame);
    // The terminal on a slot has its name settled (terminalName, unitName): after its names
    // frame, or when none came in time.
    void terminalIdentified(int slot, quint64 connection);
    // The connection a slot held is gone: closed by its peer, by an error, or by the program.
    void connectionEnded(int slot, quint64 connection);

private:
    bool validSlot(int index) const;
    // Reads the rest of a slot's bytes on a later turn, once.
    void queueRead(int index);
    void announcementMissing(int index);
    void namesReceived(int index, const QByteArray& frame);
    // Settles the slot's name from the names frame (nothing: none came).
    void identify(int index, const std::optional<NameFrame::Names>& names);
    // The slot of the live, identified connection that goes by this name; 0 when none.
    int slotNamed(const QString& name, int except) const;
    void freeSlot(int index);
    // A free slot, 0 when none is.
    int freeSlot() const;
    void accept(qintptr requestId, int slot);
    QSslSocket* makeSlotSocket(int index);
    // Connects a socket's events to the slot that holds it.
    void attach(QSslSocket* socket, int index);
    // The first byte decides: a ClientHello starts TLS, anything else is plain.
    void sniff(int index);
    void encrypted(int index);
    void sslErrors(int index, const QList<QSslError>& errors);
    // Closes a connection refused for its security, with the cause in both logs.
    void refuse(int index, const QString& paneLine, const QString& detail);
    // A verified handshake: the slot shows it and trusts the connection.
    void secured(int index);
    void trusted(int index);
    void noteTrouble();

    // A connection waiting outside the slots.
    struct Pending;
    void addPending(qintptr requestId);
    void pendingData(Pending* pending);
    void pendingEncrypted(Pending* pending);
    void pendingError(Pending* pending);
    // Closes a waiting connection, counted in the storm's summary with its cause.
    void dropPending(Pending* pending, const QString& cause);
    // The oldest waiting connection, of address when it is given.
    Pending* oldestPending(const QString& address = QString()) const;
    void pendingDeadline();
    // A verified or announced connection takes a slot: a free one, else the one of the oldest
    // connection that has not proven itself, else (a TLS one, plain allowed) the one of the
    // oldest plain terminal; else it is refused.
    void promote(Pending* pending);
    int slotToGiveWay(bool verifiedTls) const;
    void closePending();

    ListenSocket m_listener;
    std::array<QSslSocket*, Svr_Num + 1> m_sockets{}; // element 0 stays empty: the listener
    std::array<QString, Svr_Num + 1> m_rcvStr{};
    // The connection each slot holds, 0 while free. Qt raises an error and then a close for one
    // lost peer: the slot is freed once.
    std::array<quint64, Svr_Num + 1> m_connection{};
    quint64 m_lastConnection = 0;
    // Kept from the accept, for the close line of a socket that has already lost its peer.
    std::array<QString, Svr_Num + 1> m_remoteAddress{};
    std::array<quint16, Svr_Num + 1> m_remotePort{};
    std::array<QueuedCall, Svr_Num + 1> m_readLater{};
    std::array<SlotFramer, Svr_Num + 1> m_framers{};
    std::array<QTimer*, Svr_Num + 1> m_announceTimers{};
    int m_announceTimeoutMs = ANNOUNCE_TIMEOUT_MS;
    std::array<bool, Svr_Num + 1> m_announced{};
    std::array<QTimer*, Svr_Num + 1> m_namesTimers{};
    int m_namesWaitMs = NAMES_WAIT_MS;
    struct Identity
    {
        bool settled = false;
        bool named = false;
        QString name;
        std::array<QString, ALARM_UNIT_COUNT> units{};
    };
    std::array<Identity, Svr_Num + 1> m_identity{};
    QElapsedTimer m_clock;
    std::array<bool, Svr_Num + 1> m_trusted{}; // verified or announced

    std::vector<std::unique_ptr<Pending>> m_pending; // oldest first
    QTimer* m_deadline = nullptr;
    int m_deadlineMs = HANDSHAKE_DEADLINE_MS;
    int m_quietMs = STORM_QUIET_MS;
    QElapsedTimer m_sinceTrouble; // invalid until the first refusal or eviction
    StormSummary m_storm;

    enum class Security
    {
        Undecided, // no byte seen yet
        Plain,
        Handshake,
        Encrypted,
    };
    std::array<Security, Svr_Num + 1> m_security{};
    std::array<QString, Svr_Num + 1> m_certificateName{};
    std::array<bool, Svr_Num + 1> m_causeShown{}; // the handshake's refusal is in the log pane
    LinkTls m_tls;
    bool m_tlsOnly = false;
};
