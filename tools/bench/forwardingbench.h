#pragma once

#include "backcount.h"
#include "forwardingpath.h"

#include <QList>
#include <vector>

// The measurements of one forwarding path, each a plain poll() loop over the TCP socket and
// the ptys: latency, CPU per frame at a fixed rate (the unit silent, or answering every
// command), throughput with order checked, and a flood with the memory it costs. Whatever the
// program sends back (reports, forwarded answers) is read and counted in every one of them.
class ForwardingBench
{
public:
    static constexpr int LATENCY_RUNS = 3;
    static constexpr int LATENCY_FRAMES = 300; // per run
    static constexpr int LATENCY_GAP = 5;      // milliseconds between frames
    static constexpr int FOLLOW_PAIRS = 200;
    static constexpr int FRAME_TIMEOUT = 1000;   // milliseconds before a frame counts as lost
    static constexpr int DRAIN_TIMEOUT = 10000;  // milliseconds for a backlog to arrive
    static constexpr int SATURATION_SECONDS = 3; // of sending as fast as the path takes
    // Frames sent and not yet arrived, at most: no more than a terminal queues behind the command
    // on a unit's line, since it writes the next one only after the answer.
    static constexpr int SATURATION_WINDOW = 32;
    // Milliseconds a silent unit gets for each frame: the terminal's reply wait and a margin,
    // so that its line is free for the next one.
    static constexpr int SILENT_WINDOW = 600;
    static constexpr int SILENT_WINDOWS = 5; // per batch
    static constexpr qint64 FLOOD_BYTES = 2 * 1024 * 1024;
    // Frames of one burst to a unit: what its line holds waiting, while the last of the burst
    // before may still be on it.
    static constexpr int FLOOD_BURST = 32;
    static constexpr int BEHIND_UNIT = 7;      // the unit outside the flood
    static constexpr int FLOOD_CAP = 20000;    // milliseconds for the flood and the frame behind
    static constexpr int AFTER_FLOOD = 5000;   // milliseconds before RSS is read again
    static constexpr int REPORTS_QUIET = 1500; // milliseconds of nothing back: the rest is lost
    static constexpr int RSS_SAMPLE = 50;      // milliseconds between RSS samples

    // What a unit answers to every command (a write of register 26 acknowledged).
    static const QByteArray& answer();

    struct Latency
    {
        std::vector<double> samplesMs; // all runs
        std::vector<double> runMediansMs;
        int lost = 0;
        int wrong = 0;
    };
    struct Cpu
    {
        double cpuUs = 0; // of the program, over the batches
        qint64 frames = 0;
        std::vector<double> batchUsPerFrame; // each batch's own figure, in the order run
        qint64 arrived = 0;
        bool intact = true;
        bool measured = false;
        double usPerFrame() const { return frames > 0 ? cpuUs / double(frames) : -1; }
        void add(const Cpu& batch);
    };
    // What came back over TCP, against what the program owes: a report (or an answer) per
    // command.
    struct Back
    {
        BackCount count;
        qint64 owed = 0; // reports or answers
    };
    struct Saturation
    {
        double framesPerSecond = 0;
        qint64 sent = 0;
        qint64 arrived = 0;
        bool intact = false;
        qint64 brokenAt = -1;
    };
    struct Flood
    {
        long rssReadyKb = -1; // VmRSS once the program forwarded, before any measurement
        long rssBeforeKb = -1;
        long rssPeakKb = -1; // VmHWM reset before the flood; sampled VmRSS where it cannot be
        long rssAfterKb = -1;
        long rssLaterKb = -1;
        long rssSettledKb = -1;    // once every report the flood owes has come back
        double reportsInMs = -1;   // from the last flood byte taken to the last report owed
        double sendMs = -1;        // until the last flood byte was taken; -1: not within the cap
        double unit7WaitMs = -1;   // -1: no unit 7 or its frame did not arrive within the cap
        qint64 forwardedBytes = 0; // at the flood's units
        bool intact = true;
    };

    static constexpr int RETRY = 500; // milliseconds between frames while the port may be shut

    explicit ForwardingBench(const ForwardingPath& path)
        : m_path(path), m_back{BackCount(path.linkFrames)}
    {
    }

    // Sends a frame for unit (1 or 7) every RETRY milliseconds until one arrives whole at its
    // pty, for up to timeout milliseconds: the program has opened the port.
    bool waitUntilForwarding(int unit, int timeout);

    // One run of LATENCY_FRAMES, added to result; unit 1 answers each, so that the next finds
    // its line free.
    void latencyRun(Latency* result);
    // FOLLOW_PAIRS pairs of commands to unit 1 in one send each: the second goes out only once
    // the unit has answered the first. The time from the answer written to the second frame
    // at the unit, added to result; a program that writes both at once adds 0.
    void followRun(Latency* result);
    // One batch at a fixed rate; answered: unit 1 answers every command at once. The CPU is read
    // once every report the batch owes has come back (a silent unit's come after its wait).
    Cpu cpuAtRate(int framesPerSecond, int milliseconds, bool answered);
    // One batch of SILENT_WINDOWS windows of SILENT_WINDOW ms, every unit the path serves silent
    // and sent one frame per window: all at its start (together, as 全部 sends them) or spread
    // evenly across it. The CPU is read once every report owed has come back.
    Cpu silentUnits(bool together, int windows = SILENT_WINDOWS);
    // Answered round trips through unit 1 as fast as they go: the unit answers each command at
    // once; a terminal holds up to SATURATION_WINDOW frames and waits for each answer itself,
    // a raw forwarder gets the next frame once the answer to the last is back over TCP.
    Saturation saturation();
    // FLOOD_BYTES of frames as bursts of FLOOD_BURST to every unit but BEHIND_UNIT, each
    // answering at once, the next burst to a unit once the last has arrived; a frame for
    // BEHIND_UNIT half-way.
    Flood flood();

    // From here on, what comes back is counted (what the start-up caused is not).
    void startCounting();
    // Reads until all that is owed has come back, or quiet milliseconds of nothing: before the
    // next program is measured, so that nothing of this one waits unread meanwhile (and its
    // backlog costs no CPU during another's measurement).
    bool catchUp(int quiet) { return waitForOwed(quiet); }
    // Waits until what the program still owes has come back, or quiet milliseconds of nothing;
    // then quiet milliseconds more for anything beyond it.
    Back back(int quiet);

private:
    // Reads unit 1 until it has been quiet for quiet milliseconds (at most DRAIN_TIMEOUT).
    qint64 settle(int quiet = 200);
    // Reads the TCP socket until all that is owed has come, or quiet milliseconds of nothing.
    bool waitForOwed(int quiet);
    // Reads what waits on the TCP sockets.
    void drainBack();
    // Waits up to timeout milliseconds for any socket to be readable, and reads them.
    void pollBack(int timeout);
    // The path's TCP sockets: one, or one per unit.
    QList<int> sockets() const;
    // Counts a command sent; answered: its unit answers it.
    void sent(qint64 commands, bool answered);

    ForwardingPath m_path;
    long m_rssReadyKb = -1;
    qint64 m_index = 0; // frame number of the sequence, shared by all measurements
    Back m_back;
};
