#include "straightwrite.h"

#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {
using StraightWrite::Descriptor;

// The device's side: what it was given to write later, and what it holds unsent.
class LaterDevice : public QIODevice
{
public:
    LaterDevice() { open(QIODevice::WriteOnly); }
    qint64 bytesToWrite() const override { return m_held; }
    void hold(qint64 bytes) { m_held = bytes; }
    QByteArray given;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        given.append(data, size);
        return size;
    }

private:
    qint64 m_held = 0;
};

// A descriptor to write to and the far end that reads what it took.
struct Ends
{
    int writer = -1;
    int reader = -1;
    ~Ends()
    {
        for (const int fd : {writer, reader}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    void closeReader()
    {
        ::close(reader);
        reader = -1;
    }
    // Everything the far end has received so far.
    QByteArray drain() const
    {
        QByteArray got;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n <= 0)
                return got;
            got.append(buffer, n);
        }
    }
};

// A socket pair, or a pty whose raw slave stands for the unit's line and whose master reads it.
std::unique_ptr<Ends> Open(Descriptor kind)
{
    auto ends = std::make_unique<Ends>();
    if (kind == Descriptor::Socket) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return nullptr;
        ends->writer = pair[0];
        ends->reader = pair[1];
    } else {
        ends->reader = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (ends->reader < 0 || ::grantpt(ends->reader) != 0 || ::unlockpt(ends->reader) != 0)
            return nullptr;
        ends->writer = ::open(::ptsname(ends->reader), O_RDWR | O_NOCTTY);
        termios raw{};
        if (ends->writer < 0 || ::tcgetattr(ends->writer, &raw) != 0)
            return nullptr;
        ::cfmakeraw(&raw);
        ::tcsetattr(ends->writer, TCSANOW, &raw);
    }
    for (const int fd : {ends->writer, ends->reader})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return ends;
}

QByteArray Counting(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype k = 0; k < size; ++k)
        bytes[k] = char(k * 7 % 251);
    return bytes;
}
} // namespace

class tst_StraightWrite : public QObject
{
    Q_OBJECT
private slots:
    void writesStraightAndKeepsTheRestInOrder_data();
    void writesStraightAndKeepsTheRestInOrder();
};

void tst_StraightWrite::writesStraightAndKeepsTheRestInOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");      // bytes written
    QTest::addColumn<qint64>("held");   // bytes the device holds unsent before the write
    QTest::addColumn<bool>("noFd");     // the caller gives no descriptor (an encrypted link)
    QTest::addColumn<bool>("peerGone"); // the far end is closed before the write
    QTest::addColumn<QString>("where"); // "descriptor", "device" or "both"
    for (const auto& [kind, name] :
         {std::pair{Descriptor::Socket, "socket"}, std::pair{Descriptor::Terminal, "pty"}}) {
        QTest::addRow("%s: taken whole", name)
            << int(kind) << 12 << qint64(0) << false << false << "descriptor";
        QTest::addRow("%s: full, the rest later", name)
            << int(kind) << 4 * 1024 * 1024 << qint64(0) << false << false << "both";
        QTest::addRow("%s: the device holds bytes", name)
            << int(kind) << 12 << qint64(3) << false << false << "device";
        QTest::addRow("%s: no descriptor", name)
            << int(kind) << 12 << qint64(0) << true << false << "device";
        // A socket's peer gone must not raise SIGPIPE: the test would die of it.
        QTest::addRow("%s: the far end gone", name)
            << int(kind) << 12 << qint64(0) << false << true << "device";
    }
}

void tst_StraightWrite::writesStraightAndKeepsTheRestInOrder()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    QFETCH(qint64, held);
    QFETCH(bool, noFd);
    QFETCH(bool, peerGone);
    QFETCH(QString, where);
    const std::unique_ptr<Ends> ends = Open(Descriptor(kind));
    QVERIFY(ends);
    if (peerGone)
        ends->closeReader();
    LaterDevice device;
    device.hold(held);
    const QByteArray bytes = Counting(size);

    const qint64 taken =
        StraightWrite::Write(device, noFd ? -1 : ends->writer, Descriptor(kind), bytes);

    QCOMPARE(taken, qint64(size));
    const QByteArray straight = peerGone ? QByteArray() : ends->drain();
    // What went straight comes first, the device's part after it: the bytes in their order.
    QCOMPARE(straight + device.given, bytes);
    QCOMPARE(!straight.isEmpty(), where != QLatin1String("device"));
    QCOMPARE(!device.given.isEmpty(), where != QLatin1String("descriptor"));
}

QTEST_APPLESS_MAIN(tst_StraightWrite)
#include "tst_straightwrite.moc"
