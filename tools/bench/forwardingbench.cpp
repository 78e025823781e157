#include "forwardingbench.h"

#include "benchclock.h"
#include "framesequence.h"
#include "loopback.h"
#include "procstats.h"
#include "ptyunit.h"
#include "samplestats.h"
#include "streamchecker.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace {
constexpr int DRAIN_QUIET = 800;             // milliseconds: longer than the terminal's reply wait
constexpr qsizetype SEND_CHUNK = 256 * 1024; // bytes per send() of the flood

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
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(m_path.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            m_back.count.feed(QByteArray::fromRawData(buffer, n));
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

void ForwardingBench::sent(qint64 commands, bool answered)
{
    m_back.owed += commands * m_path.backPerCommand(answered);
}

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
        pollfd p{m_path.socket, POLLIN, 0};
        if (left <= 0)
            return false;
        if (::poll(&p, 1, left) > 0) {
            drainBack();
            last = BenchClock::nowNs();
        }
    }
    return true;
}

ForwardingBench::Back ForwardingBench::back(int quiet)
{
    waitForOwed(quiet);
    // Whatever the program sends beyond what it owes must show too.
    const std::int64_t owedIn = BenchClock::nowNs();
    while (BenchClock::msSince(owedIn) < quiet) {
        pollfd p{m_path.socket, POLLIN, 0};
        if (::poll(&p, 1, quiet - int(BenchClock::msSince(owedIn))) > 0)
            drainBack();
    }
    return m_back;
}

qint64 ForwardingBench::settle(int quiet)
{
    const std::int64_t start = BenchClock::nowNs();
    std::int64_t lastByte = start;
    qint64 drained = 0;
    while (BenchClock::msSince(lastByte) < quiet && BenchClock::msSince(start) < DRAIN_TIMEOUT) {
        pollfd p[3] = {
            {m_path.unit1->master(), POLLIN, 0}, {-1, POLLIN, 0}, {m_path.socket, POLLIN, 0}};
        if (m_path.unit7)
            p[1].fd = m_path.unit7->master();
        ::poll(p, 3, quiet);
        if (p[2].revents & POLLIN)
            drainBack();
        qsizetype got = m_path.unit1->drain();
        if (m_path.unit7)
            got += m_path.unit7->drain();
        if (got > 0) {
            drained += got;
            lastByte = BenchClock::nowNs();
        }
    }
    return drained;
}

bool ForwardingBench::waitUntilForwarding(int unit, int timeout)
{
    PtyUnit* pty = unit == 1 ? m_path.unit1 : m_path.unit7;
    const std::int64_t start = BenchClock::nowNs();
    while (BenchClock::msSince(start) < timeout) {
        const int command = FrameSequence::commandAt(m_index++);
        if (!Loopback::sendAll(m_path.socket, m_path.wire(unit, command), FRAME_TIMEOUT))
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

ForwardingBench::Saturation ForwardingBench::saturation()
{
    Saturation result;
    settle();
    StreamChecker checker(m_index);
    const qint64 first = m_index;
    const std::int64_t start = BenchClock::nowNs();
    const std::int64_t sendEnd = start + std::int64_t(SATURATION_SECONDS) * 1000000000;
    std::int64_t lastArrival = start;
    QByteArray pending;
    qsizetype offset = 0;
    QByteArray got;
    for (;;) {
        const std::int64_t now = BenchClock::nowNs();
        const qint64 arrived = checker.matched();
        if (checker.broken())
            break;
        const bool sending = now < sendEnd;
        if (sending && offset == pending.size() && result.sent - arrived < SATURATION_WINDOW) {
            pending.clear();
            offset = 0;
            for (qint64 n = SATURATION_WINDOW - (result.sent - arrived); n > 0; --n)
                pending += m_path.wire(1, FrameSequence::commandAt(first + result.sent++));
        }
        if (!sending && offset == pending.size() && arrived == result.sent)
            break;
        if (!sending && now - sendEnd > std::int64_t(DRAIN_TIMEOUT) * 1000000)
            break;
        pollfd p[2] = {{m_path.unit1->master(), POLLIN, 0},
                       {m_path.socket, short(POLLIN | (offset < pending.size() ? POLLOUT : 0)), 0}};
        const timespec wait =
            TimeoutOf(sending ? sendEnd - now : std::int64_t(RSS_SAMPLE) * 1000000);
        if (::ppoll(p, 2, &wait, nullptr) <= 0)
            continue;
        if (p[1].revents & POLLIN)
            drainBack();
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
    const qsizetype frameSize = m_path.wire(1, 0).size();
    const qint64 count = FLOOD_BYTES / frameSize;
    QByteArray flood;
    flood.reserve(count * frameSize);
    for (qint64 n = 0; n < count; ++n)
        flood += m_path.wire(1, FrameSequence::commandAt(m_index + n));
    StreamChecker checker(m_index);
    m_index += count;
    const int behindCommand = FrameSequence::commandAt(m_index++);
    const QByteArray behind = m_path.wire(7, behindCommand);

    result.rssReadyKb = m_rssReadyKb;
    // The kernel's own peak from here on: samples every RSS_SAMPLE ms could miss it.
    const bool peakKept = ProcStats::resetPeak(m_path.pid);
    result.rssBeforeKb = ProcStats::rssKb(m_path.pid);
    result.rssPeakKb = result.rssBeforeKb;
    const std::int64_t start = BenchClock::nowNs();
    std::int64_t lastSample = start;
    std::int64_t behindSent = 0;
    std::int64_t floodEnd = 0;
    qsizetype offset = 0;
    QByteArray got;
    QByteArray atUnit7;
    for (;;) {
        const bool floodDone = offset == flood.size();
        if (m_path.unit7 ? result.unit7WaitMs >= 0
                         : floodDone && checker.bytes() >= count * FrameSequence::PAYLOAD_SIZE)
            break;
        if (BenchClock::msSince(start) > FLOOD_CAP || checker.broken())
            break;
        pollfd p[3] = {{m_path.unit1->master(), POLLIN, 0},
                       {m_path.unit7 ? m_path.unit7->master() : -1, POLLIN, 0},
                       {m_path.socket, short(POLLIN | (floodDone ? 0 : POLLOUT)), 0}};
        ::poll(p, 3, RSS_SAMPLE);
        if (p[2].revents & POLLIN)
            drainBack();
        if (p[2].revents & POLLOUT) {
            const qsizetype n = SendSome(m_path.socket, flood.constData() + offset,
                                         std::min(SEND_CHUNK, flood.size() - offset));
            if (n < 0)
                break;
            offset += n;
            if (offset == flood.size()) {
                floodEnd = BenchClock::nowNs();
                result.sendMs = BenchClock::msSince(start);
                if (m_path.unit7) {
                    behindSent = BenchClock::nowNs();
                    Loopback::sendAll(m_path.socket, behind, FRAME_TIMEOUT);
                    sent(1, false);
                }
            }
        }
        if (p[0].revents & POLLIN) {
            got.clear();
            m_path.unit1->drain(&got);
            checker.feed(got);
        }
        if (p[1].revents & POLLIN) {
            m_path.unit7->drain(&atUnit7);
            if (behindSent > 0 && atUnit7.size() >= FrameSequence::PAYLOAD_SIZE)
                result.unit7WaitMs = BenchClock::msSince(behindSent);
        }
        if (BenchClock::msSince(lastSample) >= RSS_SAMPLE) {
            result.rssPeakKb = std::max(result.rssPeakKb, ProcStats::rssKb(m_path.pid));
            lastSample = BenchClock::nowNs();
        }
    }
    sent(offset / frameSize, false);
    result.rssAfterKb = ProcStats::rssKb(m_path.pid);
    result.rssPeakKb = std::max(result.rssPeakKb, result.rssAfterKb);
    result.forwardedBytes = checker.bytes();
    if (m_path.unit7 && result.unit7WaitMs >= 0 &&
        atUnit7.left(FrameSequence::PAYLOAD_SIZE) != FrameSequence::payload(behindCommand))
        result.intact = false;

    // Keep taking what the program still forwards while its memory settles.
    const std::int64_t after = BenchClock::nowNs();
    while (BenchClock::msSince(after) < AFTER_FLOOD) {
        pollfd p[2] = {{m_path.unit1->master(), POLLIN, 0}, {m_path.socket, POLLIN, 0}};
        if (::poll(p, 2, RSS_SAMPLE) > 0) {
            drainBack();
            got.clear();
            m_path.unit1->drain(&got);
            checker.feed(got);
        }
        if (m_path.unit7)
            m_path.unit7->drain();
    }
    result.rssLaterKb = ProcStats::rssKb(m_path.pid);
    if (waitForOwed(REPORTS_QUIET) && floodEnd > 0)
        result.reportsInMs = BenchClock::msSince(floodEnd);
    result.rssSettledKb = ProcStats::rssKb(m_path.pid);
    // The peak over the flood and all it caused.
    if (peakKept)
        result.rssPeakKb = std::max(result.rssPeakKb, ProcStats::peakRssKb(m_path.pid));
    result.intact = result.intact && !checker.broken();
    return result;
}
