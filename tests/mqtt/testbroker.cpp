#include "testbroker.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <signal.h>

namespace {
constexpr int TOOL_WAIT = 30000; // milliseconds for openssl or mosquitto_pub

quint16 FreePort()
{
    // Port 0 lets the system choose a free port. The probe closes when the function returns, which
    // frees the port for mosquitto to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Run(const QString& program, const QStringList& arguments, QString* error,
         const QString& directory = {})
{
    // Blocks until the program ends. Merged channels put what it wrote to stderr into *error too.
    // An empty directory means the test's own working directory.
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that could not be started also makes waitForFinished return false, so a missing
    // tool is reported here as well. One still running after TOOL_WAIT is killed when process is
    // destroyed.
    if (!process.waitForFinished(TOOL_WAIT) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                 QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}
} // namespace

bool TestBroker::makeCertificates(QString* error)
{
    const QString dir = m_dir.path();
    // A CA of the test's own and a server certificate for 127.0.0.1 signed by it.
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0)
        return false;
    ext.close();
    const QString openssl = QStringLiteral("openssl");
    // Elliptic-curve keys: made at once, where RSA keys take a noticeable time each.
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    return Run(openssl,
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=Quillon test CA"), QStringLiteral("-keyout"),
                QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.crt")},
               error, dir) &&
           Run(openssl,
               {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"),
                QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"),
                QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr")},
               error, dir) &&
           Run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                QStringLiteral("server.crt")},
               error, dir) &&
           Run(openssl,
               {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"),
                QStringLiteral("-subj"), QStringLiteral("/CN=quillon hub"),
                QStringLiteral("-keyout"), QStringLiteral("client.key"), QStringLiteral("-out"),
                QStringLiteral("client.csr")},
               error, dir) &&
           Run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("client.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-out"), QStringLiteral("client.crt")},
               error, dir);
}

bool TestBroker::start(const Options& options, QString* error)
{
    m_options = options;
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    // Comes before the configuration is written, because that names the certificate files and
    // mosquitto reads them as it starts.
    if (options.tls && !makeCertificates(error))
        return false;
    // Run as root, mosquitto would drop to its own user, who cannot read this directory.
    QByteArray config = "persistence false\nlog_dest stdout\nuser root\n";
    // Kept in a member, because launch(), url() and clientArguments() must all use the port
    // written to the configuration.
    m_port = FreePort();
    config += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    // These settings apply to the listener declared before them, so they have to follow the
    // listener line.
    if (options.tls)
        config += "cafile " + caFile().toLocal8Bit() + "\ncertfile " +
                  m_dir.filePath(QStringLiteral("server.crt")).toLocal8Bit() + "\nkeyfile " +
                  m_dir.filePath(QStringLiteral("server.key")).toLocal8Bit() + "\n";
    if (options.tls && options.requireCertificate)
        config += "require_certificate true\n";
    // Access is stated in both cases, so it does not depend on mosquitto's default. With a user,
    // -c creates the password file and -b takes the password from the arguments instead of
    // prompting for it.
    if (options.user.isEmpty()) {
        config += "allow_anonymous true\n";
    } else {
        const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
        if (!Run(QStringLiteral("mosquitto_passwd"),
                 {QStringLiteral("-b"), QStringLiteral("-c"), passwords, options.user,
                  options.password},
                 error))
            return false;
        config += "allow_anonymous false\npassword_file " + passwords.toLocal8Bit() + "\n";
    }
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        *error = QStringLiteral("cannot write the broker's configuration");
        return false;
    }
    // Closing flushes the buffered text to disk before mosquitto opens the file.
    file.close();
    return launch(error);
}

bool TestBroker::launch(QString* error)
{
    if (!m_process.start(QStringLiteral("mosquitto"),
                         {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))},
                         QProcessEnvironment::systemEnvironment())) {
        *error = QStringLiteral("mosquitto did not start");
        return false;
    }
    // Also stops waiting when the broker has exited, for example over a bad configuration, instead
    // of using up READY_WAIT; the check afterwards tells the two outcomes apart. The probe makes a
    // plain TCP connection even with TLS, so it shows that the port is open, not that a handshake
    // succeeds.
    const bool listening = QTest::qWaitFor(
        [this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200) || !m_process.running();
        },
        READY_WAIT);
    if (!listening || !m_process.running()) {
        *error = QStringLiteral("mosquitto does not listen on %1: ").arg(m_port) + output();
        return false;
    }
    return true;
}

bool TestBroker::restart(QString* error)
{
    // Needs an earlier start() that got as far as writing mosquitto.conf. The port stays the same,
    // so url() and clientArguments() remain valid for clients that reconnect.
    return launch(error);
}

void TestBroker::kill()
{
    m_process.kill();
}

QString TestBroker::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_options.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"))
        .arg(m_port);
}

QStringList TestBroker::clientArguments() const
{
    QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                          QString::number(m_port)};
    if (m_options.tls)
        arguments << QStringLiteral("--cafile") << caFile();
    // requireCertificate counts only together with tls, just as in the configuration start()
    // writes.
    if (m_options.tls && m_options.requireCertificate)
        arguments << QStringLiteral("--cert") << clientCertFile() << QStringLiteral("--key")
                  << clientKeyFile();
    if (!m_options.user.isEmpty())
        arguments << QStringLiteral("-u") << m_options.user << QStringLiteral("-P")
                  << m_options.password;
    return arguments;
}

bool TestSubscriber::start(const TestBroker& broker, const QString& filter, QString* error)
{
    m_taken.clear();
    QStringList arguments = broker.clientArguments();
    arguments << QStringLiteral("-F") << QStringLiteral("%r %t %p") << QStringLiteral("-t")
              << filter;
    if (!m_process.start(QStringLiteral("mosquitto_sub"), arguments,
                         QProcessEnvironment::systemEnvironment())) {
        *error = QStringLiteral("mosquitto_sub did not start");
        return false;
    }
    // Subscribed once a message of its own comes back.
    if (!sync(broker) || !m_process.running()) {
        *error = QStringLiteral("mosquitto_sub did not subscribe: ") + m_process.output();
        return false;
    }
    return true;
}

bool TestSubscriber::sync(const TestBroker& broker)
{
    const QString probe =
        QStringLiteral("quillon-test/probe/%1/%2").arg(m_process.pid()).arg(++m_probes);
    return QTest::qWaitFor(
               [&] {
                   if (!m_process.running())
                       return true;
                   Publish(broker, probe, "probe");
                   // Until it subscribed, a probe is lost: another follows soon.
                   return QTest::qWaitFor([&] { return m_process.output().contains(probe); }, 100);
               },
               TestBroker::READY_WAIT) &&
           m_process.running();
}

QList<TestSubscriber::Message> TestSubscriber::messages()
{
    QList<Message> all;
    const QByteArray text = m_process.output().toUtf8();
    const QList<QByteArray> lines = text.split('\n');
    // The last piece may be a line still being written.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // For "1 a/b hi" first is 1 and second is 5: the topic is the 3 bytes from index 2 and the
        // payload starts at index 6. Later spaces belong to the payload, which may also be empty.
        // A line without a single character before its first space, or without a second space, is
        // skipped.
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = line.indexOf(' ', first + 1);
        if (first != 1 || second < 0)
            continue;
        all.append(
            {line.at(0) == '1', QString::fromUtf8(line.mid(2, second - 2)), line.mid(second + 1)});
    }
    return all;
}

std::optional<TestSubscriber::Message>
TestSubscriber::waitFor(const QString& topic, int timeout,
                        const std::function<bool(const QByteArray&)>& accept)
{
    std::optional<Message> found;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // Counts the messages on this topic from the start of the output; those up to the
            // stored count were taken earlier. With 2 taken and 4 present, the third is examined
            // first. If accept refuses it and passes the fourth, the count ends at 4 and the next
            // call starts at the fifth.
            int seen = 0;
            for (const Message& message : messages()) {
                if (message.topic != topic)
                    continue;
                if (++seen <= m_taken.value(topic))
                    continue;
                // Set before accept is asked, so a refused message is used up too: neither a later
                // waitFor nor take() returns it.
                m_taken[topic] = seen;
                if (!accept || accept(message.payload)) {
                    found = message;
                    return true;
                }
            }
            return false;
        },
        timeout));
    return found;
}

QByteArray TestSubscriber::last(const QString& topic)
{
    // Looks at all messages, taken or not, and leaves the counts alone.
    QByteArray payload;
    for (const Message& message : messages()) {
        if (message.topic == topic)
            payload = message.payload;
    }
    return payload;
}

QList<TestSubscriber::Message> TestSubscriber::take(const QString& topic)
{
    QList<Message> taken;
    int seen = 0;
    for (const Message& message : messages()) {
        // seen rises only for a matching topic, because && skips the increment otherwise. With 3
        // taken and 5 present, the fourth and fifth are returned and the count becomes 5. Unlike
        // waitFor, this does not wait for more to arrive.
        if (message.topic == topic && ++seen > m_taken.value(topic))
            taken.append(message);
    }
    m_taken[topic] = seen;
    return taken;
}

bool Publish(const TestBroker& broker, const QString& topic, const QByteArray& payload, bool retain)
{
    QStringList arguments = broker.clientArguments();
    // At QoS 1 mosquitto_pub waits for the broker's acknowledgement before it exits, so true means
    // that the broker has the message. The payload travels as a command line argument and
    // therefore has to be UTF-8 text without null bytes.
    arguments << QStringLiteral("-q") << QStringLiteral("1") << QStringLiteral("-t") << topic
              << QStringLiteral("-m") << QString::fromUtf8(payload);
    if (retain)
        arguments << QStringLiteral("-r");
    // The reason for a failure is dropped; callers learn only that the run failed.
    QString error;
    return Run(QStringLiteral("mosquitto_pub"), arguments, &error);
}
