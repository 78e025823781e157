#include "clickbench.h"
#include "deliverybench.h"
#include "forwardingbench.h"
#include "procstats.h"
#include "rawforwarder.h"
#include "resulttable.h"
#include "samplestats.h"
#include "sharedtexts.h"
#include "syscallcount.h"
#include "terminalundertest.h"
#include "virtualdisplay.h"
#include "xdotool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {
// Targets.
constexpr double MAX_RATIO = 1.0; // quillon median ÷ ser2net median
constexpr double MAX_P99_MS = 1.0;
constexpr double MAX_HEADLESS_CPU_RATIO = 1.05;       // headless ÷ ser2net, per answered command
constexpr double MAX_HEADLESS_SILENT_CPU_RATIO = 1.3; // headless ÷ ser2net, per frame, unit silent
constexpr double MIN_SATURATION_RATIO = 0.5; // headless ÷ ser2net, answered round trips per second
constexpr double MAX_WINDOW_CPU_RATIO = 1.5; // window ÷ headless, per frame
constexpr double MAX_SYSCALLS = 7;           // per forwarded and answered frame
constexpr double MAX_BEHIND_FLOOD_MS = 1000;
constexpr double MAX_RSS_GROWTH_MB = 20;
constexpr double RSS_BACK_MB = 2;             // "comes back": within this of the RSS before
constexpr double MAX_CLICK_EXTRA_MS = 0.5;    // server over the bare button
constexpr double MAX_DELIVERY_ADDED_MS = 5.0; // press to 已执行, beyond the unit's own time
constexpr int LOW_RATE = 100;                 // frames per second
constexpr int HIGH_RATE = 1000;
constexpr int LOW_BATCHES = 5; // of LOW_BATCH milliseconds each, the programs taking turns
constexpr int LOW_BATCH = 2000;
constexpr int HIGH_BATCHES = 3;
constexpr int HIGH_BATCH = 1000;
constexpr int SYSCALL_RATE = 100;  // frames per second while strace counts
constexpr int SYSCALL_TIME = 3000; // milliseconds
constexpr int SILENT_BATCHES = 3;  // of ForwardingBench::SILENT_WINDOWS windows each
constexpr int BACK_QUIET = 1500;   // milliseconds without a byte back before the count is final
constexpr double KB_PER_MB = 1024.0;

const QString DASH = QStringLiteral("–");

QTextStream& Progress()
{
    static QTextStream err(stderr);
    return err;
}

void Step(const QString& text)
{
    Progress() << "== " << text << Qt::endl;
}

// All figures of one forwarding program.
struct PathResult
{
    QString label;
    bool judged = true; // quillon's columns get PASS or MISS
    QString error;      // set when the program could not be measured
    bool measured = false;
    ForwardingBench::Latency latency;
    ForwardingBench::Latency follow;     // answer → the next command to the same unit
    ForwardingBench::Cpu silentSpread;   // the units silent, their frames spread over the window
    ForwardingBench::Cpu silentTogether; // the units silent, a frame to each at once
    ForwardingBench::Cpu lowAnswered;
    ForwardingBench::Cpu highAnswered;
    double syscallsSilent = -1; // per forwarded frame, the unit silent
    double syscallsAnswered = -1;
    QString syscallError;
    ForwardingBench::Saturation saturation;
    ForwardingBench::Flood flood;
    ForwardingBench::Back back;
    QString logFullAfter; // the first step after which its lasting log was full; empty: never
    qint64 logBytes = -1; // in its lasting log's files at the end; -1: it keeps none
};

// A program being measured: its figures and its bench, which keeps the frame sequence going.
struct Subject
{
    // Points into main()'s results vector and is not owned. The vector has to outlive the subjects
    // and must not be resized while they exist.
    PathResult* result = nullptr;
    ForwardingPath path;
    std::unique_ptr<ForwardingBench> bench;
};

// Runs one step for each program in turn, batch after batch, the first one changing each time,
// so that a change of load on the machine falls on all of them alike.
void Interleaved(std::vector<Subject>& subjects, int batches,
                 const std::function<void(Subject&)>& step)
{
    const size_t n = subjects.size();
    for (int b = 0; b < batches; ++b)
        for (size_t k = 0; k < n; ++k)
            step(subjects[(size_t(b) + k) % n]);
}

// The bytes in a program's lasting log files, and whether one of them ends with the note that
// it is full.
qint64 LastingLogBytes(const QString& directory, bool* full)
{
    const QString tail = SharedTexts::LOG_FULL_NOTE.section(QStringLiteral("%2"), 1).toUtf8();
    qint64 bytes = 0;
    for (const QFileInfo& info :
         QDir(directory).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        bytes += info.size();
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly) && file.seek(std::max<qint64>(0, info.size() - 512)) &&
            QString::fromUtf8(file.readAll()).trimmed().endsWith(tail))
            *full = true;
    }
    return bytes;
}

// Notes for each program whose lasting log is full by now that it became so in this step.
void NoteFullLogs(std::vector<Subject>& subjects, const QString& stepName)
{
    for (Subject& s : subjects) {
        if (s.path.logDirectory.isEmpty())
            continue;
        bool full = false;
        s.result->logBytes = LastingLogBytes(s.path.logDirectory, &full);
        if (full && s.result->logFullAfter.isEmpty())
            s.result->logFullAfter = stepName;
    }
}

void MeasureAll(std::vector<Subject>& subjects, const QString& logDir)
{
    if (subjects.empty())
        return;
    for (Subject& s : subjects)
        s.bench->startCounting();
    Step(QStringLiteral("latency, %1 runs of %2 frames, the programs in turn")
             .arg(ForwardingBench::LATENCY_RUNS)
             .arg(ForwardingBench::LATENCY_FRAMES));
    Interleaved(subjects, ForwardingBench::LATENCY_RUNS,
                [](Subject& s) { s.bench->latencyRun(&s.result->latency); });
    NoteFullLogs(subjects, QStringLiteral("latency"));
    Step(QStringLiteral("one command per port: %1 pairs to unit 1, the second after the answer")
             .arg(ForwardingBench::FOLLOW_PAIRS));
    Interleaved(subjects, 1, [](Subject& s) {
        if (s.path.linkFrames)
            s.bench->followRun(&s.result->follow);
    });
    for (const bool together : {false, true}) {
        Step(QStringLiteral("CPU with every unit silent, one frame each per %1 ms window %2, %3 "
                            "batches of %4 windows")
                 .arg(ForwardingBench::SILENT_WINDOW)
                 .arg(together ? QStringLiteral("at its start") : QStringLiteral("spread over it"))
                 .arg(SILENT_BATCHES)
                 .arg(ForwardingBench::SILENT_WINDOWS));
        Interleaved(subjects, SILENT_BATCHES, [together](Subject& s) {
            (together ? s.result->silentTogether : s.result->silentSpread)
                .add(s.bench->silentUnits(together));
        });
        NoteFullLogs(subjects, together ? QStringLiteral("CPU silent, together")
                                        : QStringLiteral("CPU silent, spread"));
    }
    struct CpuPhase
    {
        int rate;
        int batches;
        int batch;
        bool answered;
        ForwardingBench::Cpu PathResult::*into;
    };
    const CpuPhase phases[] = {
        {LOW_RATE, LOW_BATCHES, LOW_BATCH, true, &PathResult::lowAnswered},
        {HIGH_RATE, HIGH_BATCHES, HIGH_BATCH, true, &PathResult::highAnswered},
    };
    for (const CpuPhase& phase : phases) {
        Step(QStringLiteral("CPU at %1 frames/s%2, %3 batches of %4 ms each")
                 .arg(phase.rate)
                 .arg(phase.answered ? QStringLiteral(", every command answered") : QString())
                 .arg(phase.batches)
                 .arg(phase.batch));
        Interleaved(subjects, phase.batches, [&phase](Subject& s) {
            (s.result->*phase.into)
                .add(s.bench->cpuAtRate(phase.rate, phase.batch, phase.answered));
        });
        NoteFullLogs(subjects, QStringLiteral("CPU at %1/s%2")
                                   .arg(phase.rate)
                                   .arg(phase.answered ? QStringLiteral(" answered") : QString()));
    }
    Step(QStringLiteral("system calls per frame (strace -c -f): every unit silent, frames spread, "
                        "then unit 1 answering at %1 frames/s for %2 ms")
             .arg(SYSCALL_RATE)
             .arg(SYSCALL_TIME));
    for (Subject& s : subjects) {
        for (const bool answered : {false, true}) {
            qint64 frames = 0;
            const QString name = QStringLiteral("%1-%2-%3")
                                     .arg(s.path.name)
                                     .arg(s.path.pid)
                                     .arg(answered ? "answered" : "silent");
            const qint64 calls = SyscallCount::during(
                s.path.pid, name, logDir,
                [&] {
                    frames = answered ? s.bench->cpuAtRate(SYSCALL_RATE, SYSCALL_TIME, true).frames
                                      : s.bench->silentUnits(false).frames;
                },
                &s.result->syscallError);
            if (calls >= 0 && frames > 0)
                (answered ? s.result->syscallsAnswered : s.result->syscallsSilent) =
                    double(calls) / double(frames);
        }
    }
    NoteFullLogs(subjects, QStringLiteral("system calls"));
    Step(QStringLiteral("saturation, %1 s each").arg(ForwardingBench::SATURATION_SECONDS));
    Interleaved(subjects, 1, [](Subject& s) {
        s.result->saturation = s.bench->saturation();
        s.bench->catchUp(ForwardingBench::REPORTS_QUIET);
    });
    NoteFullLogs(subjects, QStringLiteral("saturation"));
    Step(QStringLiteral("flood of %1 MB each, as bursts of %2 frames a unit's line holds")
             .arg(ForwardingBench::FLOOD_BYTES / (1024 * 1024))
             .arg(ForwardingBench::FLOOD_BURST));
    Interleaved(subjects, 1, [](Subject& s) { s.result->flood = s.bench->flood(); });
    for (Subject& s : subjects) {
        s.result->back = s.bench->back(BACK_QUIET);
        s.result->measured = true;
    }
    NoteFullLogs(subjects, QStringLiteral("flood"));
}

QString Verdict(bool pass)
{
    return pass ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

QString Ms(double value, int decimals = 3)
{
    return QString::number(value, 'f', decimals) + QStringLiteral(" ms");
}

QString Mb(long kb)
{
    return kb < 0 ? QStringLiteral("?") : QString::number(double(kb) / KB_PER_MB, 'f', 1);
}

struct Cell
{
    QString text;
    std::optional<bool> pass; // shown as PASS/MISS for quillon's columns
};

QString Show(const Cell& cell, bool judged)
{
    if (!judged || !cell.pass)
        return cell.text;
    return cell.text + QLatin1Char(' ') + Verdict(*cell.pass);
}

QString CpuText(const ForwardingBench::Cpu& c)
{
    if (!c.measured)
        return DASH;
    QString text = QString::number(c.usPerFrame(), 'f', 1) + QStringLiteral(" µs");
    if (!c.intact)
        text += QStringLiteral(" (%1 of %2 arrived in order)").arg(c.arrived).arg(c.frames);
    return text;
}

const PathResult* Find(const std::vector<PathResult>& results, const QString& label)
{
    for (const PathResult& r : results)
        if (r.label == label && r.measured)
            return &r;
    return nullptr;
}

// One row of the forwarding table: a cell for each program from its figures.
using RowMaker = std::function<Cell(const PathResult&)>;

void AddRow(ResultTable& table, const QString& name, const QString& target,
            const std::vector<PathResult>& results, const RowMaker& make)
{
    QStringList cells{name};
    for (const PathResult& r : results) {
        if (!r.measured) {
            cells.append(DASH);
            continue;
        }
        cells.append(Show(make(r), r.judged));
    }
    cells.append(target);
    table.addRow(cells);
}

void PrintForwarding(QTextStream& out, const std::vector<PathResult>& results,
                     const PathResult& reference)
{
    const double referenceMedian =
        reference.measured ? SampleStats(reference.latency.samplesMs).median() : 0;
    QStringList header{QStringLiteral("Terminal forwarding")};
    for (const PathResult& r : results)
        header.append(r.label);
    header.append(QStringLiteral("target"));
    ResultTable table(header);

    AddRow(
        table, QStringLiteral("TCP → pty median"), QStringLiteral("≤ ser2net's (ratio ≤ 1.0)"),
        results, [&](const PathResult& r) {
            const double median = SampleStats(r.latency.samplesMs).median();
            return Cell{Ms(median), referenceMedian > 0 && median / referenceMedian <= MAX_RATIO};
        });
    AddRow(table, QStringLiteral("TCP → pty p99"), QStringLiteral("≤ 1 ms"), results,
           [](const PathResult& r) {
               const double p99 = SampleStats(r.latency.samplesMs).p99();
               return Cell{Ms(p99), p99 <= MAX_P99_MS};
           });
    AddRow(table, QStringLiteral("ratio median / ser2net"), QStringLiteral("≤ 1.0"), results,
           [&](const PathResult& r) {
               if (referenceMedian <= 0 || r.label == QStringLiteral("ser2net"))
                   return Cell{DASH, {}};
               const double ratio = SampleStats(r.latency.samplesMs).median() / referenceMedian;
               return Cell{QString::number(ratio, 'f', 2), ratio <= MAX_RATIO};
           });
    AddRow(table, QStringLiteral("  medians of the 3 runs"), QString(), results,
           [](const PathResult& r) {
               QStringList runs;
               for (const double m : r.latency.runMediansMs)
                   runs.append(QString::number(m, 'f', 3));
               return Cell{runs.join(QLatin1Char('/')), {}};
           });
    AddRow(table, QStringLiteral("  frames timed / lost / wrong"), QStringLiteral("lost, wrong 0"),
           results, [](const PathResult& r) {
               return Cell{QStringLiteral("%1 / %2 / %3")
                               .arg(r.latency.samplesMs.size())
                               .arg(r.latency.lost)
                               .arg(r.latency.wrong),
                           r.latency.lost == 0 && r.latency.wrong == 0};
           });
    // A raw forwarder writes the second at once, over the unit's answer: nothing to show.
    AddRow(table, QStringLiteral("answer → next command to that unit, median / p99"),
           QStringLiteral("≤ 1 ms"), results, [](const PathResult& r) {
               if (r.follow.samplesMs.empty())
                   return Cell{DASH, {}};
               const SampleStats stats(r.follow.samplesMs);
               return Cell{Ms(stats.median()) + QStringLiteral(" / ") + Ms(stats.p99()),
                           stats.p99() <= MAX_P99_MS && r.follow.lost == 0 && r.follow.wrong == 0};
           });
    const PathResult* ser2netResult = Find(results, QStringLiteral("ser2net"));
    const PathResult* headless = Find(results, QStringLiteral("quillon --headless"));
    // CPU per frame against a reference's: window ÷ headless, headless ÷ ser2net.
    using CpuOf = ForwardingBench::Cpu PathResult::*;
    const auto cpuRow = [&](const QString& name, CpuOf cpu, bool answered) {
        const QString target =
            answered ? QStringLiteral("headless ≤ 1.05 × ser2net, window ≤ 1.5 × headless")
                     : QStringLiteral("headless ≤ 1.3 × ser2net, window ≤ 1.5 × headless");
        AddRow(table, name, target, results, [&](const PathResult& r) {
            const ForwardingBench::Cpu& c = r.*cpu;
            const PathResult* reference = nullptr;
            double limit = 0;
            if (r.label == QStringLiteral("quillon (window)")) {
                reference = headless;
                limit = MAX_WINDOW_CPU_RATIO;
            } else if (r.label == QStringLiteral("quillon --headless")) {
                reference = ser2netResult;
                limit = answered ? MAX_HEADLESS_CPU_RATIO : MAX_HEADLESS_SILENT_CPU_RATIO;
            }
            if (!c.measured)
                return Cell{DASH, {}};
            if (!reference || !(reference->*cpu).measured)
                return Cell{CpuText(c), {}};
            const ForwardingBench::Cpu& base = reference->*cpu;
            const double ratio = c.usPerFrame() / base.usPerFrame();
            // Batch k of both ran back to back: the spread of their ratios shows the load.
            std::vector<double> ratios;
            for (size_t k = 0; k < std::min(c.batchUsPerFrame.size(), base.batchUsPerFrame.size());
                 ++k)
                if (base.batchUsPerFrame[k] > 0)
                    ratios.push_back(c.batchUsPerFrame[k] / base.batchUsPerFrame[k]);
            QString text = CpuText(c) + QStringLiteral(" (×%1").arg(ratio, 0, 'f', 2);
            if (!ratios.empty()) {
                const SampleStats spread(ratios);
                text += QStringLiteral("; batches min/median/max %1/%2/%3")
                            .arg(spread.percentile(0), 0, 'f', 2)
                            .arg(spread.median(), 0, 'f', 2)
                            .arg(spread.percentile(100), 0, 'f', 2);
            }
            return Cell{text + QLatin1Char(')'), c.intact && ratio <= limit};
        });
    };
    cpuRow(QStringLiteral("CPU per frame, units silent, frames spread"), &PathResult::silentSpread,
           false);
    cpuRow(QStringLiteral("CPU per frame, units silent, a frame to each at once"),
           &PathResult::silentTogether, false);
    cpuRow(QStringLiteral("CPU per answered command at %1/s").arg(LOW_RATE),
           &PathResult::lowAnswered, true);
    cpuRow(QStringLiteral("CPU per answered command at %1/s").arg(HIGH_RATE),
           &PathResult::highAnswered, true);
    const auto syscallCell = [](const PathResult& r, double perFrame, bool judged) {
        if (perFrame < 0)
            return Cell{QStringLiteral("? ") + r.syscallError, false};
        const QString text = QString::number(perFrame, 'f', 1);
        return judged ? Cell{text, perFrame <= MAX_SYSCALLS} : Cell{text, {}};
    };
    AddRow(table, QStringLiteral("system calls per forwarded frame, unit silent"),
           QStringLiteral("≤ 7"), results,
           [&](const PathResult& r) { return syscallCell(r, r.syscallsSilent, true); });
    AddRow(table, QStringLiteral("system calls per answered frame"), QString(), results,
           [&](const PathResult& r) { return syscallCell(r, r.syscallsAnswered, false); });
    AddRow(table, QStringLiteral("saturation: answered round trips/s, none lost/doubled/reordered"),
           QStringLiteral("headless ≥ 0.5 × ser2net, intact"), results, [&](const PathResult& r) {
               const ForwardingBench::Saturation& s = r.saturation;
               QString text = QString::number(s.framesPerSecond, 'f', 0) + QStringLiteral("/s");
               bool ratioOk = true;
               if (r.label == QStringLiteral("quillon --headless") && ser2netResult &&
                   ser2netResult->saturation.framesPerSecond > 0) {
                   const double ratio =
                       s.framesPerSecond / ser2netResult->saturation.framesPerSecond;
                   text += QStringLiteral(" (×%1)").arg(ratio, 0, 'f', 2);
                   ratioOk = ratio >= MIN_SATURATION_RATIO;
               }
               if (!s.intact)
                   text += s.brokenAt >= 0
                               ? QStringLiteral(" (wrong from frame %1)").arg(s.brokenAt)
                               : QStringLiteral(" (%1 of %2 arrived)").arg(s.arrived).arg(s.sent);
               else
                   text += QStringLiteral(" (%1 intact)").arg(s.arrived);
               return Cell{text, s.intact && ratioOk};
           });
    AddRow(table, QStringLiteral("RSS before / flood peak / 5 s after / reports out (MB)"),
           QStringLiteral("growth < 20 MB; reports out ≤ before + 2 MB"), results,
           [](const PathResult& r) {
               const ForwardingBench::Flood& f = r.flood;
               const bool ok =
                   f.rssBeforeKb >= 0 && f.rssSettledKb >= 0 &&
                   double(f.rssPeakKb - f.rssBeforeKb) / KB_PER_MB < MAX_RSS_GROWTH_MB &&
                   double(f.rssSettledKb - f.rssBeforeKb) / KB_PER_MB <= RSS_BACK_MB;
               return Cell{QStringLiteral("%1 / %2 / %3 / %4")
                               .arg(Mb(f.rssBeforeKb), Mb(f.rssPeakKb), Mb(f.rssLaterKb),
                                    Mb(f.rssSettledKb)),
                           ok};
           });
    AddRow(table, QStringLiteral("  RSS once forwarding, before any measurement (MB)"), QString(),
           results, [](const PathResult& r) {
               return Cell{Mb(r.flood.rssReadyKb), {}};
           });
    AddRow(table, QStringLiteral("  flood taken by the program in"), QString(), results,
           [](const PathResult& r) {
               const ForwardingBench::Flood& f = r.flood;
               const QString forwarded =
                   QStringLiteral(", %1 MB at the units").arg(Mb(long(f.forwardedBytes / 1024)));
               if (f.sendMs < 0)
                   return Cell{QStringLiteral("> %1 s").arg(ForwardingBench::FLOOD_CAP / 1000) +
                                   forwarded,
                               {}};
               return Cell{Ms(f.sendMs, 0) + forwarded, {}};
           });
    AddRow(table, QStringLiteral("unit 7 frame sent half-way through the flood waits"),
           QStringLiteral("< 1 s"), results, [](const PathResult& r) {
               if (!r.label.startsWith(QStringLiteral("quillon")) && r.flood.unit7WaitMs < 0)
                   return Cell{DASH, {}};
               if (r.flood.unit7WaitMs < 0)
                   return Cell{
                       QStringLiteral("not within %1 s").arg(ForwardingBench::FLOOD_CAP / 1000),
                       false};
               return Cell{Ms(r.flood.unit7WaitMs, 1),
                           r.flood.intact && r.flood.unit7WaitMs < MAX_BEHIND_FLOOD_MS};
           });
    AddRow(table, QStringLiteral("reports back over TCP, read / owed"),
           QStringLiteral("a report per command (ser2net, floor: the answers), none more"), results,
           [](const PathResult& r) {
               const BackCount& c = r.back.count;
               QString text = QStringLiteral("%1 / %2").arg(c.reports()).arg(r.back.owed);
               QStringList beside;
               if (c.health() > 0)
                   beside.append(QStringLiteral("+ %1 health frames").arg(c.health()));
               if (c.otherFrames() > 0)
                   beside.append(QStringLiteral("+ %1 other frames").arg(c.otherFrames()));
               if (c.strayBytes() > 0)
                   beside.append(QStringLiteral("+ %1 stray bytes").arg(c.strayBytes()));
               if (!beside.isEmpty())
                   text += QLatin1Char(' ') + beside.join(QLatin1Char(' '));
               return Cell{text, c.reports() == r.back.owed && c.otherFrames() == 0 &&
                                     c.strayBytes() == 0};
           });
    AddRow(table, QStringLiteral("  bytes read; the flood's last report after its last frame"),
           QString(), results, [](const PathResult& r) {
               const double in = r.flood.reportsInMs;
               const QString flood = !r.label.startsWith(QStringLiteral("quillon")) ? DASH
                                     : in < 0 ? QStringLiteral("not all")
                                              : Ms(in, 0);
               return Cell{QStringLiteral("%1 B; %2").arg(r.back.count.bytes()).arg(flood), {}};
           });
    AddRow(
        table, QStringLiteral("lasting log written through every step (MB in its files)"),
        QStringLiteral("yes"), results, [](const PathResult& r) {
            if (r.logBytes < 0)
                return Cell{DASH, {}};
            const QString size = Mb(long(r.logBytes / 1024));
            if (r.logFullAfter.isEmpty())
                return Cell{QStringLiteral("yes (%1)").arg(size), true};
            return Cell{QStringLiteral("no: full after %1 (%2)").arg(r.logFullAfter, size), false};
        });
    table.print(out);
    for (const PathResult& r : results) {
        if (!r.error.isEmpty())
            out << r.label << ": not measured: " << r.error << '\n';
    }
}

void PrintClicks(QTextStream& out, const ClickBench::Result& server, const ClickBench::Result& bare)
{
    ResultTable table({QStringLiteral("Server: click → 12 bytes at the TCP peer"),
                       QStringLiteral("quillon_server"), QStringLiteral("bare Qt button"),
                       QStringLiteral("difference"), QStringLiteral("target")});
    const SampleStats s(server.samplesMs);
    const SampleStats b(bare.samplesMs);
    const bool both = !s.empty() && !b.empty();
    const double extra = s.median() - b.median();
    table.addRow(
        {QStringLiteral("median"), s.empty() ? DASH : Ms(s.median()),
         b.empty() ? DASH : Ms(b.median()),
         both ? Ms(extra) + QLatin1Char(' ') +
                    Verdict(extra <= MAX_CLICK_EXTRA_MS && server.lost == 0 && server.wrong == 0)
              : DASH,
         QStringLiteral("≤ 0.5 ms more than the bare button")});
    table.addRow({QStringLiteral("p99"), s.empty() ? DASH : Ms(s.p99()),
                  b.empty() ? DASH : Ms(b.p99()), both ? Ms(s.p99() - b.p99()) : DASH, QString()});
    table.addRow({QStringLiteral("clicks timed / lost / wrong bytes"),
                  QStringLiteral("%1 / %2 / %3").arg(s.count()).arg(server.lost).arg(server.wrong),
                  QStringLiteral("%1 / %2 / %3").arg(b.count()).arg(bare.lost).arg(bare.wrong),
                  QString(), QStringLiteral("lost, wrong 0")});
    table.print(out);
    if (!server.error.isEmpty())
        out << "quillon_server: " << server.error << '\n';
    if (!bare.error.isEmpty())
        out << "bare button: " << bare.error << '\n';
}
void PrintDelivery(QTextStream& out, const DeliveryBench::Result& r)
{
    out << "Delivery: the release of the mouse button on a command of quillon_server (Xvfb) → the "
           "server sets Lab_Sg_State to 报警器1：已执行, read from its lasting log (local time "
           "to the ms, taken as the middle of its ms); quillon_terminal --headless between, "
           "unit 1 a pty the benchmark answers at once. Added = whole − the unit's own time "
           "from reading the frame to writing the answer.\n";
    ResultTable table({QStringLiteral("Press → 已执行"), QStringLiteral("median"),
                       QStringLiteral("p99"), QStringLiteral("target")});
    const SampleStats added(r.addedMs);
    const auto row = [&table](const QString& name, const std::vector<double>& samples,
                              const QString& target) {
        const SampleStats s(samples);
        table.addRow(
            {name, s.empty() ? DASH : Ms(s.median()), s.empty() ? DASH : Ms(s.p99()), target});
    };
    table.addRow({QStringLiteral("added by the programs"),
                  added.empty()
                      ? DASH
                      : Ms(added.median()) + QLatin1Char(' ') +
                            Verdict(added.median() <= MAX_DELIVERY_ADDED_MS && r.lost == 0),
                  added.empty() ? DASH : Ms(added.p99()), QStringLiteral("median ≤ 5 ms")});
    row(QStringLiteral("  press → frame at the unit"), r.toUnitMs, QString());
    row(QStringLiteral("  answer written → 已执行"), r.backMs, QString());
    row(QStringLiteral("  the unit's own time"), r.unitMs, QString());
    table.addRow({QStringLiteral("presses timed / lost"),
                  QStringLiteral("%1 / %2").arg(added.count()).arg(r.lost), QString(),
                  QStringLiteral("lost 0")});
    table.print(out);
    if (!r.error.isEmpty())
        out << "delivery: " << r.error << '\n';
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Quillon benchmark: quillon_terminal's forwarding against Debian's ser2net, and "
        "quillon_server's command buttons against a bare Qt button. Needs root (ICMP), Xvfb, "
        "xdotool and ser2net."));
    parser.addHelpOption();
    const QCommandLineOption terminalOption(QStringLiteral("terminal"),
                                            QStringLiteral("quillon_terminal to measure."),
                                            QStringLiteral("path"), QStringLiteral(TERMINAL_PATH));
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("quillon_server to measure."),
                                          QStringLiteral("path"), QStringLiteral(SERVER_PATH));
    const QCommandLineOption buttonOption(QStringLiteral("button"),
                                          QStringLiteral("The bare button program."),
                                          QStringLiteral("path"), QStringLiteral(BUTTON_PATH));
    const QCommandLineOption ser2netOption(
        QStringLiteral("ser2net"), QStringLiteral("The reference program."), QStringLiteral("path"),
        QStringLiteral("/usr/sbin/ser2net"));
    const QCommandLineOption floorOption(QStringLiteral("floor"),
                                         QStringLiteral("The do-nothing C forwarder."),
                                         QStringLiteral("path"), QStringLiteral(FLOOR_PATH));
    const QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("Measure only these parts, comma-separated: ser2net, floor, window, "
                       "headless, server, delivery (default: all)."),
        QStringLiteral("parts"));
    parser.addOptions(
        {terminalOption, serverOption, buttonOption, ser2netOption, floorOption, onlyOption});
    parser.process(app);
    const QStringList only = parser.value(onlyOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    auto wanted = [&only](const char* part) {
        return only.isEmpty() || only.contains(QLatin1String(part));
    };

    QTemporaryDir logs(QDir::temp().filePath(QStringLiteral("quillon-bench-XXXXXX")));
    logs.setAutoRemove(false);
    const QString logDir = logs.path();
    QTextStream out(stdout);
    const QString started = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    if (::geteuid() != 0)
        Step(QStringLiteral("warning: not root: the terminal's ping to 127.0.0.1 may fail"));
    Step(QStringLiteral("logs of the programs in ") + logDir);

    // All four forwarding programs run side by side and are measured in turns.
    std::vector<PathResult> results(4);
    PathResult& gui = results[0];
    PathResult& headless = results[1];
    PathResult& ser2net = results[2];
    PathResult& floor = results[3];
    gui.label = QStringLiteral("quillon (window)");
    headless.label = QStringLiteral("quillon --headless");
    ser2net.label = QStringLiteral("ser2net");
    ser2net.judged = false;
    floor.label = QStringLiteral("floor (C, poll/read/write)");
    floor.judged = false;
    std::vector<Subject> subjects;
    const auto take = [&subjects](PathResult& result, const ForwardingPath& path) {
        subjects.push_back(Subject{&result, path, std::make_unique<ForwardingBench>(path)});
    };

    RawForwarder ser2netProgram;
    if (!wanted("ser2net")) {
        ser2net.error = QStringLiteral("left out (--only)");
    } else {
        Step(QStringLiteral("starting ser2net"));
        if (ser2netProgram.startSer2net(parser.value(ser2netOption), logDir, &ser2net.error))
            take(ser2net, ser2netProgram.path());
    }
    RawForwarder floorProgram;
    if (!wanted("floor")) {
        floor.error = QStringLiteral("left out (--only)");
    } else {
        Step(QStringLiteral("starting the floor forwarder"));
        if (floorProgram.startFloor(parser.value(floorOption), logDir, &floor.error))
            take(floor, floorProgram.path());
    }

    const QString terminal = parser.value(terminalOption);
    const QStringList options = TerminalUnderTest::helpOptions(terminal, logDir);
    const bool connectOption = options.contains(QStringLiteral("--connect"));
    const bool headlessOption = options.contains(QStringLiteral("--headless"));

    VirtualDisplay display;
    QString displayError;
    bool displayUp =
        display.start(&displayError, QDir(logDir).filePath(QStringLiteral("xvfb.log")));
    Xdotool xdotool(display.name());
    displayUp =
        displayUp &&
        xdotool.startSession(QDir(logDir).filePath(QStringLiteral("xdotool.log")), &displayError);
    if (displayUp)
        Step(QStringLiteral("virtual display ") + display.name());

    TerminalUnderTest guiProgram;
    if (!wanted("window")) {
        gui.error = QStringLiteral("left out (--only)");
    } else {
        Step(QStringLiteral("starting quillon_terminal under Xvfb, link switched on by ") +
             (connectOption ? QStringLiteral("--connect") : QStringLiteral("clicking 开始联接")));
        gui.error = displayError;
        if (displayUp && guiProgram.start(terminal,
                                          connectOption ? TerminalUnderTest::Start::ConnectOption
                                                        : TerminalUnderTest::Start::Click,
                                          options, display.name(), &xdotool, logDir, &gui.error))
            take(gui, guiProgram.path());
    }
    TerminalUnderTest headlessProgram;
    if (!wanted("headless")) {
        headless.error = QStringLiteral("left out (--only)");
    } else if (headlessOption) {
        Step(QStringLiteral("starting quillon_terminal --headless"));
        if (headlessProgram.start(terminal, TerminalUnderTest::Start::Headless, options, {},
                                  nullptr, logDir, &headless.error))
            take(headless, headlessProgram.path());
    } else {
        headless.error = QStringLiteral("quillon_terminal --help does not list --headless");
    }
    for (const Subject& subject : subjects)
        subject.result->error.clear();
    MeasureAll(subjects, logDir);
    subjects.clear();
    guiProgram.stop();
    headlessProgram.stop();
    ser2netProgram.stop();
    floorProgram.stop();

    ClickBench::Result serverClicks;
    ClickBench::Result bareClicks;
    if (!wanted("server")) {
        serverClicks.error = bareClicks.error = QStringLiteral("left out (--only)");
    } else if (displayUp) {
        ClickBench clicks(xdotool, display.name(), logDir);
        Step(QStringLiteral("quillon_server and the bare button: %1 clicks each")
                 .arg(ClickBench::CLICKS));
        if (clicks.setUp(parser.value(serverOption), parser.value(buttonOption)))
            clicks.run();
        serverClicks = clicks.server();
        bareClicks = clicks.bare();
    } else {
        serverClicks.error = bareClicks.error = displayError;
    }

    DeliveryBench::Result delivery;
    if (!wanted("delivery")) {
        delivery.error = QStringLiteral("left out (--only)");
    } else if (displayUp) {
        Step(QStringLiteral("quillon_server and quillon_terminal: %1 presses to 已执行")
                 .arg(DeliveryBench::PRESSES));
        DeliveryBench bench(xdotool, display.name(), logDir);
        if (bench.setUp(parser.value(serverOption), terminal))
            bench.run();
        delivery = bench.result();
    } else {
        delivery.error = displayError;
    }

    QFile loadFile(QStringLiteral("/proc/loadavg"));
    const QString load = loadFile.open(QIODevice::ReadOnly)
                             ? QString::fromLatin1(loadFile.readAll()).section(u' ', 0, 2)
                             : QStringLiteral("?");
    out << "Quillon benchmark, " << started << ", " << QSysInfo::prettyProductName() << ", "
        << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs, load average at the end " << load
        << " (other load shows in the figures)\n";
    out << "quillon_terminal: link switched on by "
        << (connectOption ? "--connect" : "a click on 开始联接 (no --connect in --help)")
        << "; --headless " << (headlessOption ? "listed by --help" : "not listed by --help")
        << '\n';
    out << "Latency: the clock started before send() of the frame on 127.0.0.1 (send() already "
           "runs the receiver's path) → poll() on the unit's pty master readable and its 9 bytes "
           "read; "
        << ForwardingBench::LATENCY_GAP << " ms between frames, " << ForwardingBench::LATENCY_RUNS
        << " runs, the programs taking turns run by run.\n";
    out << "CPU: every thread's time on a CPU from /proc/PID/task/*/schedstat (ns), from the first "
           "frame sent to the last report owed back (a silent unit's after the terminal's reply "
           "wait, an answered one's at once), the programs taking turns batch by batch. \"Units "
           "silent\": all 8 units (quillon: COM1-COM8; ser2net: 8 connections of its own, one "
           "per pty; the floor: its one unit) get one frame each per "
        << ForwardingBench::SILENT_WINDOW
        << " ms window (a unit's line takes one command at a time, and a silent one's ends "
           "after the reply wait), spread evenly over the window or all at its start (one send "
           "to quillon as 全部 makes it, one per connection to ser2net), "
        << SILENT_BATCHES << " batches of " << ForwardingBench::SILENT_WINDOWS
        << " windows. \"Answered\": unit 1 answers every command at once with 01 10 00 1A 00 01 "
           "20 0E, "
        << LOW_RATE << "/s in " << LOW_BATCHES << " batches of " << LOW_BATCH << " ms, "
        << HIGH_RATE << "/s in " << HIGH_BATCHES << " batches of " << HIGH_BATCH
        << " ms; quillon reports it, ser2net (chardelay false) and the floor forward the "
           "answer. Each program has its own fresh XDG_STATE_HOME.\n";
    out << "Saturation: answered round trips through unit 1 for "
        << ForwardingBench::SATURATION_SECONDS
        << " s, every frame checked at the pty and answered at once, until every answer or "
           "report is back: quillon holds up to "
        << ForwardingBench::SATURATION_WINDOW
        << " frames and writes each after the answer to the one before; ser2net and the floor, "
           "which do not wait for answers, get each frame once the answer to the one before "
           "is back over TCP, so that both count round trips through the same answering unit.\n";
    out << "Flood: " << ForwardingBench::FLOOD_BYTES / (1024 * 1024)
        << " MB of frames as bursts of " << ForwardingBench::FLOOD_BURST
        << " frames (what a unit's line holds waiting while one may be on it) to every unit but 7, "
           "each "
           "answering at once, a unit's next burst once its last has arrived; one frame for "
           "unit 7 (silent) half-way.\n";
    out << "Back over TCP: everything is read in every run, the flood included, and taken apart "
           "as the server reads it: a numbered report FA 01 05 SH SL FA 01 03 UU OO (10 bytes) "
           "owed per command, health frames FA 01 04 UU SS (after each announcement and on "
           "changes) counted beside; after its saturation and its flood a program's reports are "
           "all read before the next program goes.\n";
    out << "RSS: VmRSS from /proc/PID/status; the flood peak is VmHWM, reset to VmRSS (clear_refs "
           "5) as the flood starts; \"reports out\": once every report the flood owes has come "
           "back.\n";
    out << "System calls: strace -c -f attached to the program (all its threads) for "
        << ForwardingBench::SILENT_WINDOWS << " windows of the units silent, frames spread, then "
        << SYSCALL_TIME << " ms of frames at " << SYSCALL_RATE
        << "/s with unit 1 answering, total calls ÷ frames (summaries in the log directory); "
           "the floor is a do-nothing C forwarder (poll, read, write).\n\n";
    PrintForwarding(out, results, ser2net);
    out << '\n';
    PrintClicks(out, serverClicks, bareClicks);
    out << '\n';
    PrintDelivery(out, delivery);
    out.flush();
    return 0;
}
