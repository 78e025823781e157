#include "forwardingbench.h"

#include "benchclock.h"
#include "framesequence.h"
#include "loopback.h"
#include "procstats.h"
#include "ptyunit.h"
#include "samplestats.h"
#include "streamchecker.h"

#include <QMap>
#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace {
constexpr int DRAIN_QUIET = 800;             // milliseconds: longer than the terminal's reply wait

// Nanoseconds as a ppoll() timeout; negative values wait not at all.
timespec TimeoutOf(std::int64_t ns)
{
    ns = std::max<std::int64_t>(ns, 0);
    return {time_t(ns / 1000000000), long(ns % 1000000000)};
}

// send() without blocking; the bytes taken, 0 when the socket is full, -1 on failure.
qsizetype SendSome(int fd, const char* data, qsizetype size)
{
    const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
    if (n >= 0)
        return n;
    return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
}
} // namespace

const QByteArray& ForwardingBench::answer()
{
    static const QByteArray bytes = QByteArray::fromHex("0110001A0001200E");
    return bytes;
}

void ForwardingBench::Cpu::add(const Cpu& batch)
{
    cpuUs += batch.cpuUs;
    frames += batch.frames;
    if (batch.measured && batch.frames > 0)
        batchUsPerFrame.push_back(batch.usPerFrame());
    arrived += batch.arrived;
    intact = intact && batch.intact;
    measured = measured || batch.measured;
}

void ForwardingBench::drainBack()
{
    // A raw forwarder's answers come on each unit's own connection; only their count matters.
    char buffer[65536];
    for (const int socket : sockets()) {
        for (;;) {
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                m_back.count.feed(QByteArray::fromRawData(buffer, n));
            else if (!(n < 0 && errno == EINTR))
                break;
        }
    }
}

QList<int> ForwardingBench::sockets() const
{
    QList<int> all{m_path.socket};
    for (const int socket : m_path.unitSockets)
        if (socket >= 0 && !all.contains(socket))
            all.append(socket);
    return all;
}

void ForwardingBench::pollBack(int timeout)
{
    std::vector<pollfd> p;
    for (const int socket : sockets())
        p.push_back({socket, POLLIN, 0});
    if (::poll(p.data(), nfds_t(p.size()), timeout) > 0)
        drainBack();
}

// To be called for commands really written. Counting others would leave waitForOwed() waiting for
// reports that nothing causes.
void ForwardingBench::sent(qint64 commands, bool answered)
{
    m_back.owed += commands * m_path.backPerCommand(answered);
}

// Late replies to earlier commands are read into the old count before it is replaced by an empty
// one. The memory noted here is the ready value that flood() reports.
void ForwardingBench::startCounting()
{
    settle(DRAIN_QUIET);
    drainBack();
    m_back = Back{BackCount(m_path.linkFrames)};
    m_rssReadyKb = ProcStats::rssKb(m_path.pid);
}

bool ForwardingBench::waitForOwed(int quiet)
{
    std::int64_t last = BenchClock::nowNs();
    while (m_back.count.reports() < m_back.owed) {
        const int left = quiet - int(BenchClock::msSince(last));
        if (left <= 0)
            return false;
        const qint64 before = m_back.count.bytes();
        pollBack(left);
        if (m_back.count.bytes() > before)
            last = BenchClock::nowNs();
    }
    return true;
}

ForwardingBench::Back ForwardingBench::back(int quiet)
{
    waitForOwed(quiet);
    // Whatever the program sends beyond what it owes must show too.
    const std::int64_t owedIn = BenchClock::nowNs();
    while (BenchClock::msSince(owedIn) < quiet)
        pollBack(quiet - int(BenchClock::msSince(owedIn)));
    return m_back;
}

qint64 ForwardingBench::settle(int quiet)
{
    const std::int64_t start = BenchClock::nowNs();
    std::int64_t lastByte = start;
    qint64 drained = 0;
    while (BenchClock::msSince(lastByte) < quiet && BenchClock::msSince(start) < DRAIN_TIMEOUT) {
        std::vector<pollfd> p;
        for (PtyUnit* unit : m_path.units)
            if (unit)
                p.push_back({unit->master(), POLLIN, 0});
        for (const int socket : sockets())
            p.push_back({socket, POLLIN, 0});
        ::poll(p.data(), nfds_t(p.size()), quiet);
        drainBack();
        qsizetype got = 0;
        for (PtyUnit* unit : m_path.units)
            if (unit)
                got += unit->drain();
        if (got > 0) {
            drained += got;
            lastByte = BenchClock::nowNs();
        }
    }
    return drained;
}

bool ForwardingBench::waitUntilForwarding(int unit, int timeout)
{
    PtyUnit* pty = m_path.units[size_t(unit - 1)];
    if (!pty)
        return false;
    const std::int64_t start = BenchClock::nowNs();
    while (BenchClock::msSince(start) < timeout) {
        const int command = FrameSequence::commandAt(m_index++);
        if (!Loopback::sendAll(m_path.socketFor(unit), m_path.wire(unit, command), FRAME_TIMEOUT))
            return false;
        this->sent(1, false);
        const std::int64_t sent = BenchClock::nowNs();
        QByteArray got;
        while (BenchClock::msSince(sent) < RETRY) {
            pollfd p{pty->master(), POLLIN, 0};
            if (::poll(&p, 1, RETRY - int(BenchClock::msSince(sent))) > 0)
                pty->drain(&got);
            if (got.size() >= FrameSequence::PAYLOAD_SIZE) {
                settle();
                return got.endsWith(FrameSequence::payload(command));
            }
        }
    }
    return false;
}

void ForwardingBench::latencyRun(Latency* result)
{
    const int pty = m_path.unit1->master();
    settle();
    std::vector<double> runSamples;
    for (int i = 0; i < LATENCY_FRAMES; ++i) {
        const int command = FrameSequence::commandAt(m_index++);
        const QByteArray wire = m_path.wire(1, command);
        // Started before send(): on 127.0.0.1 send() already runs the receiver's path.
        const std::int64_t start = BenchClock::nowNs();
        if (!Loopback::sendAll(m_path.socket, wire, FRAME_TIMEOUT)) {
            ++result->lost;
            continue;
        }
        sent(1, true);
        QByteArray got;
        while (got.size() < FrameSequence::PAYLOAD_SIZE) {
            const int left = FRAME_TIMEOUT - int(BenchClock::msSince(start));
            pollfd p{pty, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                break;
            m_path.unit1->drain(&got);
        }
        const std::int64_t arrived = BenchClock::nowNs();
        if (got.size() < FrameSequence::PAYLOAD_SIZE) {
            ++result->lost;
            settle();
            continue;
        }
        if (got != FrameSequence::payload(command))
            ++result->wrong;
        runSamples.push_back(double(arrived - start) / 1e6);
        // As a real unit does: the terminal sends its next command to this unit only then.
        if (::write(pty, answer().constData(), size_t(answer().size())) != answer().size())
            ++result->wrong;
        BenchClock::pause(LATENCY_GAP);
        drainBack();
        // Anything more than the frame is a fault too.
        if (m_path.unit1->drain() > 0)
            ++result->wrong;
    }
    result->runMediansMs.push_back(SampleStats(runSamples).median());
    result->samplesMs.insert(result->samplesMs.end(), runSamples.begin(), runSamples.end());
}

void ForwardingBench::followRun(Latency* result)
{
    const int pty = m_path.unit1->master();
    settle();
    // Reads unit 1 until got holds bytes, or FRAME_TIMEOUT is over.
    const auto readUntil = [this, pty](QByteArray* got, qsizetype bytes) {
        const std::int64_t start = BenchClock::nowNs();
        while (got->size() < bytes) {
            const int left = FRAME_TIMEOUT - int(BenchClock::msSince(start));
            pollfd p{pty, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return false;
            m_path.unit1->drain(got);
        }
        return true;
    };
    std::vector<double> runSamples;
    for (int i = 0; i < FOLLOW_PAIRS; ++i) {
        const int first = FrameSequence::commandAt(m_index++);
        const int second = FrameSequence::commandAt(m_index++);
        if (!Loopback::sendAll(m_path.socket, m_path.wire(1, first) + m_path.wire(1, second),
                               FRAME_TIMEOUT)) {
            ++result->lost;
            continue;
        }
        sent(2, true);
        QByteArray got;
        if (!readUntil(&got, FrameSequence::PAYLOAD_SIZE)) {
            ++result->lost;
            settle();
            continue;
        }
        const std::int64_t answered = BenchClock::nowNs();
        if (::write(pty, answer().constData(), size_t(answer().size())) != answer().size())
            ++result->wrong;
        const bool both = readUntil(&got, 2 * FrameSequence::PAYLOAD_SIZE);
        const std::int64_t arrived = BenchClock::nowNs();
        if (!both) {
            ++result->lost;
            settle();
            continue;
        }
        if (got != FrameSequence::payload(first) + FrameSequence::payload(second))
            ++result->wrong;
        runSamples.push_back(std::max(0.0, double(arrived - answered) / 1e6));
        if (::write(pty, answer().constData(), size_t(answer().size())) != answer().size())
            ++result->wrong;
        BenchClock::pause(LATENCY_GAP);
        drainBack();
        if (m_path.unit1->drain() > 0)
            ++result->wrong;
    }
    result->runMediansMs.push_back(SampleStats(runSamples).median());
    result->samplesMs.insert(result->samplesMs.end(), runSamples.begin(), runSamples.end());
}

ForwardingBench::Cpu ForwardingBench::cpuAtRate(int framesPerSecond, int milliseconds,
                                                bool answered)
{
    Cpu result;
    settle();
    result.frames = qint64(framesPerSecond) * milliseconds / 1000;
    StreamChecker checker(m_index);
    const qint64 first = m_index;
    m_index += result.frames;
    const std::int64_t interval = 1000000000LL / framesPerSecond;

    const double cpuBefore = ProcStats::cpuUs(m_path.pid);
    const std::int64_t start = BenchClock::nowNs();
    std::int64_t lastSend = start;
    qint64 sent = 0;
    QByteArray got;
    while (checker.matched() < result.frames && !checker.broken()) {
        const std::int64_t now = BenchClock::nowNs();
        if (sent < result.frames && now >= start + sent * interval) {
            const QByteArray wire = m_path.wire(1, FrameSequence::commandAt(first + sent));
            if (!Loopback::sendAll(m_path.socket, wire, FRAME_TIMEOUT))
                break;
            ++sent;
            this->sent(1, answered);
            lastSend = BenchClock::nowNs();
            continue;
        }
        if (sent == result.frames && now - lastSend > std::int64_t(DRAIN_TIMEOUT) * 1000000)
            break;
        const timespec wait = TimeoutOf(sent < result.frames ? start + sent * interval - now
                                                             : std::int64_t(RSS_SAMPLE) * 1000000);
        pollfd p[2] = {{m_path.unit1->master(), POLLIN, 0}, {m_path.socket, POLLIN, 0}};
        if (::ppoll(p, 2, &wait, nullptr) > 0) {
            if (p[1].revents & POLLIN)
                drainBack();
            if (!(p[0].revents & POLLIN))
                continue;
            got.clear();
            m_path.unit1->drain(&got);
            const qint64 before = checker.matched();
            checker.feed(got);
            // The unit answers each whole command at once, as a real one would.
            if (answered && checker.matched() > before) {
                const QByteArray answers = answer().repeated(checker.matched() - before);
                if (::write(m_path.unit1->master(), answers.constData(), size_t(answers.size())) !=
                    answers.size())
                    break;
            }
        }
    }
    // What the batch causes comes back before the CPU is read: the answers' reports at once,
    // a silent unit's "no answer" reports after the terminal's reply wait.
    waitForOwed(answered ? RSS_SAMPLE : DRAIN_QUIET);
    const double cpuAfter = ProcStats::cpuUs(m_path.pid);
    result.arrived = checker.matched();
    result.intact = !checker.broken() && result.arrived == result.frames;
    result.measured = cpuBefore >= 0 && cpuAfter >= 0;
    result.cpuUs = cpuAfter - cpuBefore;
    return result;
}

ForwardingBench::Cpu ForwardingBench::silentUnits(bool together, int windows)
{
    Cpu result;
    settle();
    const QList<int> units = m_path.servedUnits();
    if (units.isEmpty())
        return result;
    // When each frame goes out and to which unit: one per unit per window, all at its start or
    // spread evenly across it.
    struct Planned
    {
        std::int64_t at = 0; // ns from the start
        int unit = 0;
        int command = 0;
    };
    std::vector<Planned> plan;
    const std::int64_t window = std::int64_t(SILENT_WINDOW) * 1000000;
    for (int w = 0; w < windows; ++w)
        for (qsizetype k = 0; k < units.size(); ++k)
            plan.push_back({w * window + (together ? 0 : k * window / units.size()), units[k],
                            FrameSequence::commandAt(m_index++)});
    result.frames = qint64(plan.size());
    std::array<QByteArray, ForwardingPath::UNITS> expected; // what each pty is still to get
    std::array<QByteArray, ForwardingPath::UNITS> got;
    qint64 arrivedBytes = 0;

    const double cpuBefore = ProcStats::cpuUs(m_path.pid);
    const std::int64_t start = BenchClock::nowNs();
    size_t next = 0;
    bool failed = false;
    const auto allArrived = [&] {
        for (const QByteArray& e : expected)
            if (!e.isEmpty())
                return false;
        return true;
    };
    while (!failed && (next < plan.size() || !allArrived())) {
        const std::int64_t now = BenchClock::nowNs();
        if (next < plan.size() && now >= start + plan[next].at) {
            // The frames due now in one send per socket: a burst to every unit is one send to
            // the terminal (as 全部 is), one per connection to ser2net.
            QMap<int, QByteArray> sends;
            for (; next < plan.size() && now >= start + plan[next].at; ++next) {
                const Planned& f = plan[next];
                sends[m_path.socketFor(f.unit)] += m_path.wire(f.unit, f.command);
                expected[size_t(f.unit - 1)] += FrameSequence::payload(f.command);
                sent(1, false);
            }
            for (auto it = sends.cbegin(); it != sends.cend(); ++it)
                failed = failed || !Loopback::sendAll(it.key(), it.value(), FRAME_TIMEOUT);
            continue;
        }
        if (next == plan.size() &&
            now - (start + plan.back().at) > std::int64_t(FRAME_TIMEOUT) * 1000000)
            break;
        std::vector<pollfd> p;
        for (const int unit : units)
            p.push_back({m_path.units[size_t(unit - 1)]->master(), POLLIN, 0});
        for (const int socket : sockets())
            p.push_back({socket, POLLIN, 0});
        const timespec wait = TimeoutOf(next < plan.size() ? start + plan[next].at - now
                                                           : std::int64_t(RSS_SAMPLE) * 1000000);
        if (::ppoll(p.data(), nfds_t(p.size()), &wait, nullptr) <= 0)
            continue;
        drainBack();
        for (const int unit : units) {
            QByteArray& g = got[size_t(unit - 1)];
            m_path.units[size_t(unit - 1)]->drain(&g);
            QByteArray& e = expected[size_t(unit - 1)];
            const qsizetype whole = std::min(g.size(), e.size());
            if (g.first(whole) != e.first(whole))
                failed = true;
            arrivedBytes += whole;
            g.remove(0, whole);
            e.remove(0, whole);
            if (!g.isEmpty())
                failed = true; // more than was sent
        }
    }
    // The window ends once every report owed has come back: a silent unit's after the wait.
    waitForOwed(DRAIN_QUIET);
    const double cpuAfter = ProcStats::cpuUs(m_path.pid);
    result.arrived = arrivedBytes / FrameSequence::PAYLOAD_SIZE;
    result.intact = !failed && result.arrived == result.frames;
    result.measured = cpuBefore >= 0 && cpuAfter >= 0;
    result.cpuUs = cpuAfter - cpuBefore;
    return result;
}

ForwardingBench::Saturation ForwardingBench::saturation()
{
    Saturation result;
    settle();
    StreamChecker checker(m_index);
    const qint64 first = m_index;
    const qint64 backBefore = m_back.count.reports();
    // A terminal waits for each answer itself and holds what waits; a raw forwarder does not,
    // so the benchmark waits for it: the next frame goes once the answer is back over TCP.
    const qint64 window = m_path.linkFrames ? SATURATION_WINDOW : 1;
    const std::int64_t start = BenchClock::nowNs();
    const std::int64_t sendEnd = start + std::int64_t(SATURATION_SECONDS) * 1000000000;
    std::int64_t lastArrival = start;
    QByteArray pending;
    qsizetype offset = 0;
    QByteArray got;
    for (;;) {
        const std::int64_t now = BenchClock::nowNs();
        const qint64 arrived = checker.matched();
        const qint64 back = m_back.count.reports() - backBefore;
        const qint64 done = m_path.linkFrames ? arrived : std::min(arrived, back);
        if (checker.broken())
            break;
        const bool sending = now < sendEnd;
        if (sending && offset == pending.size() && result.sent - done < window) {
            pending.clear();
            offset = 0;
            for (qint64 n = window - (result.sent - done); n > 0; --n)
                pending += m_path.wire(1, FrameSequence::commandAt(first + result.sent++));
        }
        // Done when every frame has arrived and every answer or report is back.
        if (!sending && offset == pending.size() && arrived == result.sent && back >= result.sent)
            break;
        if (!sending && now - sendEnd > std::int64_t(DRAIN_TIMEOUT) * 1000000)
            break;
        pollfd p[2] = {{m_path.unit1->master(), POLLIN, 0},
                       {m_path.socket, short(POLLIN | (offset < pending.size() ? POLLOUT : 0)), 0}};
        const timespec wait =
            TimeoutOf(sending ? sendEnd - now : std::int64_t(RSS_SAMPLE) * 1000000);
        if (::ppoll(p, 2, &wait, nullptr) <= 0)
            continue;
        if (p[1].revents & POLLIN) {
            drainBack();
            lastArrival = BenchClock::nowNs();
        }
        if (p[1].revents & POLLOUT) {
            const qsizetype n =
                SendSome(m_path.socket, pending.constData() + offset, pending.size() - offset);
            if (n < 0)
                break;
            offset += n;
        }
        if (p[0].revents & POLLIN) {
            got.clear();
            m_path.unit1->drain(&got);
            const qint64 before = checker.matched();
            checker.feed(got);
            lastArrival = BenchClock::nowNs();
            // The unit answers each whole command at once, so that the next may follow.
            if (checker.matched() > before) {
                const QByteArray answers = answer().repeated(checker.matched() - before);
                if (::write(m_path.unit1->master(), answers.constData(), size_t(answers.size())) !=
                    answers.size())
                    break;
            }
        }
    }
    // Frames queued but never written are not counted as sent.
    result.sent -= (pending.size() - offset) / m_path.wire(1, 0).size();
    sent(result.sent, true);
    m_index = first + result.sent;
    result.arrived = checker.matched();
    result.brokenAt = checker.brokenAt();
    result.intact = !checker.broken() && result.arrived == result.sent &&
                    checker.bytes() == result.sent * FrameSequence::PAYLOAD_SIZE;
    const double seconds = double(lastArrival - start) / 1e9;
    if (seconds > 0)
        result.framesPerSecond = double(result.arrived) / seconds;
    return result;
}

ForwardingBench::Flood ForwardingBench::flood()
{
    Flood result;
    settle();
    // Every unit but 7 takes bursts of what its line holds (one on the line, the rest
    // waiting), answering each command at once; the next burst to a unit goes once the last one
    // has all arrived. Unit 7 gets one frame half-way, which must not wait behind the others.
    QList<int> units = m_path.servedUnits();
    const bool behindUnit = units.contains(BEHIND_UNIT) && units.size() > 1;
    if (behindUnit)
        units.removeAll(BEHIND_UNIT);
    const qsizetype frameSize = m_path.wire(1, 0).size();
    const qint64 count = FLOOD_BYTES / frameSize;
    std::array<QByteArray, ForwardingPath::UNITS> expected;
    std::array<QByteArray, ForwardingPath::UNITS> got;
    qint64 sentFrames = 0;
    bool failed = false;
    const int behindCommand = FrameSequence::commandAt(m_index++);
    QByteArray atBehind;

    result.rssReadyKb = m_rssReadyKb;
    // The kernel's own peak from here on: samples every RSS_SAMPLE ms could miss it.
    const bool peakKept = ProcStats::resetPeak(m_path.pid);
    result.rssBeforeKb = ProcStats::rssKb(m_path.pid);
    result.rssPeakKb = result.rssBeforeKb;
    const std::int64_t start = BenchClock::nowNs();
    std::int64_t lastSample = start;
    std::int64_t behindSent = 0;
    std::int64_t floodEnd = 0;
    for (;;) {
        // Each unit whose burst has arrived gets the next one while frames are left.
        for (const int unit : units) {
            if (sentFrames >= count || !expected[size_t(unit - 1)].isEmpty())
                continue;
            QByteArray burst;
            for (int k = 0; k < FLOOD_BURST && sentFrames < count; ++k, ++sentFrames) {
                const int command = FrameSequence::commandAt(m_index++);
                burst += m_path.wire(unit, command);
                expected[size_t(unit - 1)] += FrameSequence::payload(command);
            }
            sent(burst.size() / frameSize, true);
            failed = failed || !Loopback::sendAll(m_path.socketFor(unit), burst, FRAME_TIMEOUT);
        }
        if (behindUnit && behindSent == 0 && sentFrames >= count / 2) {
            behindSent = BenchClock::nowNs();
            failed = failed ||
                     !Loopback::sendAll(m_path.socketFor(BEHIND_UNIT),
                                        m_path.wire(BEHIND_UNIT, behindCommand), FRAME_TIMEOUT);
            sent(1, false);
        }
        bool allIn = sentFrames >= count;
        for (const int unit : units)
            allIn = allIn && expected[size_t(unit - 1)].isEmpty();
        if (allIn && floodEnd == 0) {
            floodEnd = BenchClock::nowNs();
            result.sendMs = BenchClock::msSince(start);
        }
        if ((allIn && (!behindUnit || result.unit7WaitMs >= 0)) || failed ||
            BenchClock::msSince(start) > FLOOD_CAP)
            break;
        std::vector<pollfd> p;
        for (const int unit : m_path.servedUnits())
            p.push_back({m_path.units[size_t(unit - 1)]->master(), POLLIN, 0});
        for (const int socket : sockets())
            p.push_back({socket, POLLIN, 0});
        ::poll(p.data(), nfds_t(p.size()), RSS_SAMPLE);
        drainBack();
        for (const int unit : units) {
            PtyUnit* pty = m_path.units[size_t(unit - 1)];
            QByteArray& g = got[size_t(unit - 1)];
            pty->drain(&g);
            QByteArray& e = expected[size_t(unit - 1)];
            const qsizetype whole = std::min(g.size(), e.size()) / FrameSequence::PAYLOAD_SIZE *
                                    FrameSequence::PAYLOAD_SIZE;
            if (whole == 0)
                continue;
            if (g.first(whole) != e.first(whole))
                failed = true;
            g.remove(0, whole);
            e.remove(0, whole);
            result.forwardedBytes += whole;
            // The unit answers each whole command at once, so that the next may follow.
            const QByteArray answers = answer().repeated(whole / FrameSequence::PAYLOAD_SIZE);
            if (::write(pty->master(), answers.constData(), size_t(answers.size())) !=
                answers.size())
                failed = true;
        }
        if (behindSent > 0 && result.unit7WaitMs < 0) {
            m_path.units[size_t(BEHIND_UNIT - 1)]->drain(&atBehind);
            if (atBehind.size() >= FrameSequence::PAYLOAD_SIZE) {
                result.unit7WaitMs = BenchClock::msSince(behindSent);
                if (atBehind.first(FrameSequence::PAYLOAD_SIZE) !=
                    FrameSequence::payload(behindCommand))
                    failed = true;
            }
        }
        if (BenchClock::msSince(lastSample) >= RSS_SAMPLE) {
            result.rssPeakKb = std::max(result.rssPeakKb, ProcStats::rssKb(m_path.pid));
            lastSample = BenchClock::nowNs();
        }
    }
    result.rssAfterKb = ProcStats::rssKb(m_path.pid);
    result.rssPeakKb = std::max(result.rssPeakKb, result.rssAfterKb);

    if (waitForOwed(REPORTS_QUIET) && floodEnd > 0)
        result.reportsInMs = BenchClock::msSince(floodEnd);
    result.rssSettledKb = ProcStats::rssKb(m_path.pid);
    // Keep taking what the program still sends while its memory settles.
    const std::int64_t after = BenchClock::nowNs();
    while (BenchClock::msSince(after) < AFTER_FLOOD)
        settle(RSS_SAMPLE);
    result.rssLaterKb = ProcStats::rssKb(m_path.pid);
    // The peak over the flood and all it caused.
    if (peakKept)
        result.rssPeakKb = std::max(result.rssPeakKb, ProcStats::peakRssKb(m_path.pid));
    result.intact = !failed && floodEnd > 0;
    return result;
}
