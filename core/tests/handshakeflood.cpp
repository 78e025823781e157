// A flood of strangers' TLS handshakes for the storm tests, in a process of its own so that it
// never shares the server's event thread: from 127.0.0.2 on, to a port of 127.0.0.1, at a given
// rate for a bounded time; each a whole client handshake without a certificate, ended at once,
// or given up after a while, as a stranger does who never waits for a busy server.
//
//   quillon_handshakeflood --port P --rate PER_SECOND --duration MS [--addresses N]
//
// It prints "flooding" once the first handshake has started, and stops at the end of its time or
// when its standard input ends (its starter closes it), then prints one line:
//   started S completed C failed F abandoned A elapsed MS most-in-flight M
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {
constexpr int TICK = 1;                        // milliseconds between two looks at the schedule
constexpr int MOST_IN_FLIGHT = 800;            // handshakes under way at once, at most
constexpr int GIVE_UP = 1000;                  // milliseconds a handshake may take
constexpr int CATCH_UP = 50;                   // milliseconds of missed schedule made up at most
constexpr quint32 FIRST_STRANGER = 0x7f000002; // 127.0.0.2
constexpr int MOST_ADDRESSES = 200;            // 127.0.0.2 to 127.0.0.201, all loopback

class Flood : public QObject
{
public:
    Flood(quint16 port, int rate, int duration, int addresses)
        : m_port(port), m_rate(rate), m_duration(duration), m_addresses(addresses)
    {
        m_config = QSslConfiguration::defaultConfiguration();
        m_config.setPeerVerifyMode(QSslSocket::VerifyNone); // a stranger takes any server
        m_config.setCaCertificates({});
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(TICK);
        connect(&m_tick, &QTimer::timeout, this, &Flood::tick);
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, &Flood::readInput);
    }

    void start()
    {
        m_clock.start();
        m_tick.start();
        tick();
        std::printf("flooding\n");
        std::fflush(stdout);
    }

private:
    struct UnderWay
    {
        QSslSocket* socket = nullptr;
        qint64 startedAt = 0; // milliseconds of m_clock
    };

    void tick()
    {
        const qint64 now = m_clock.elapsed();
        if (now >= m_duration) {
            stop();
            return;
        }
        // Serials grow with the start: the oldest handshake comes first.
        while (!m_underWay.empty() && m_underWay.begin()->second.startedAt + GIVE_UP <= now) {
            ++m_abandoned;
            finish(m_underWay.begin()->first);
        }
        m_owed += double(m_rate) * double(now - m_lastTick) / 1000.0;
        m_owed = qMin(m_owed, double(m_rate) * CATCH_UP / 1000.0);
        m_lastTick = now;
        while (m_owed >= 1.0 && m_underWay.size() < size_t(MOST_IN_FLIGHT)) {
            m_owed -= 1.0;
            startOne(now);
        }
    }

    void startOne(qint64 now)
    {
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(m_config);
        const QHostAddress from(FIRST_STRANGER + quint32(m_started % m_addresses));
        const long long serial = m_started++;
        if (!socket->bind(from)) {
            ++m_failed;
            delete socket;
            return;
        }
        m_underWay[serial] = {socket, now};
        m_mostInFlight = qMax(m_mostInFlight, int(m_underWay.size()));
        connect(socket, &QSslSocket::encrypted, this, [this, serial] {
            ++m_completed;
            finish(serial);
        });
        connect(socket, &QSslSocket::errorOccurred, this, [this, serial] {
            ++m_failed;
            finish(serial);
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    void finish(long long serial)
    {
        const auto it = m_underWay.find(serial);
        if (it == m_underWay.end())
            return;
        QSslSocket* socket = it->second.socket;
        m_underWay.erase(it);
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }

    void readInput()
    {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            stop();
    }

    void stop()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        m_tick.stop();
        m_input->setEnabled(false);
        const qint64 elapsed = m_clock.elapsed();
        // Those still under way count as neither completed nor failed nor abandoned.
        std::printf("started %lld completed %lld failed %lld abandoned %lld elapsed %lld "
                    "most-in-flight %d\n",
                    m_started, m_completed, m_failed, m_abandoned, elapsed, m_mostInFlight);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    const quint16 m_port;
    const int m_rate;
    const int m_duration;
    const int m_addresses;
    QSslConfiguration m_config;
    QTimer m_tick;
    QSocketNotifier* m_input = nullptr;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    double m_owed = 0;
    long long m_started = 0;
    long long m_completed = 0;
    long long m_failed = 0;
    long long m_abandoned = 0;
    std::map<long long, UnderWay> m_underWay; // by serial
    int m_mostInFlight = 0;
    bool m_stopped = false;
};

int Number(const QCommandLineParser& parser, const QString& name, int low, int high, bool* ok)
{
    bool read = false;
    const int value = parser.value(name).toInt(&read);
    if (!read || value < low || value > high) {
        std::fprintf(stderr, "--%s must be a number from %d to %d\n", qPrintable(name), low, high);
        *ok = false;
    }
    return value;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("port"), QStringLiteral("Port of 127.0.0.1."), QStringLiteral("port")},
         {QStringLiteral("rate"), QStringLiteral("New handshakes a second."),
          QStringLiteral("count")},
         {QStringLiteral("duration"), QStringLiteral("Milliseconds at most."),
          QStringLiteral("ms")},
         {QStringLiteral("addresses"), QStringLiteral("Strangers' addresses from 127.0.0.2 on."),
          QStringLiteral("count"), QStringLiteral("4")}});
    parser.process(application);
    bool ok = true;
    const int port = Number(parser, QStringLiteral("port"), 1, 65535, &ok);
    const int rate = Number(parser, QStringLiteral("rate"), 1, 100000, &ok);
    const int duration = Number(parser, QStringLiteral("duration"), 1, 600000, &ok);
    const int addresses = Number(parser, QStringLiteral("addresses"), 1, MOST_ADDRESSES, &ok);
    if (!ok)
        return 2;
    Flood flood(quint16(port), rate, duration, addresses);
    QTimer::singleShot(0, &flood, &Flood::start);
    return application.exec();
}
