#include "clickbench.h"
#include "deliverybench.h"
#include "forwardingbench.h"
#include "procstats.h"
#include "resulttable.h"
#include "samplestats.h"
#include "ser2netundertest.h"
#include "terminalundertest.h"
#include "xdotoolsession.h"
#include "xvfbdisplay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {
// Targets.
constexpr double MAX_RATIO = 1.0; // quillon median ÷ ser2net median
constexpr double MAX_P99_MS = 1.0;
constexpr double MAX_CPU_US = 50.0; // per frame
constexpr double MIN_FRAMES_PER_SECOND = 20000;
constexpr double MAX_BEHIND_FLOOD_MS = 1000;
constexpr double MAX_RSS_GROWTH_MB = 20;
constexpr double RSS_BACK_MB = 2;             // "comes back": within this of the RSS before
constexpr double MAX_CLICK_EXTRA_MS = 0.5;    // server over the bare button
constexpr double MAX_DELIVERY_ADDED_MS = 5.0; // press to 已执行, beyond the unit's own time
constexpr int LOW_RATE = 100;                 // frames per second
constexpr int HIGH_RATE = 1000;
constexpr int LOW_RATE_SECONDS = 10; // 1000 frames: one 10 ms tick is 10 µs a frame
constexpr int HIGH_RATE_SECONDS = 3; // 3000 frames
constexpr double KB_PER_MB = 1024.0;

const QString DASH = QStringLiteral("–");

QTextStream& progress()
{
    static QTextStream err(stderr);
    return err;
}

void step(const QString& text)
{
    progress() << "== " << text << Qt::endl;
}

// All figures of one forwarding program.
struct PathResult
{
    QString label;
    QString error; // set when the program could not be measured
    bool measured = false;
    ForwardingBench::Latency latency;
    ForwardingBench::Cpu low;
    ForwardingBench::Cpu high;
    ForwardingBench::Saturation saturation;
    ForwardingBench::Flood flood;
};

PathResult measure(const QString& label, const ForwardingPath& path)
{
    PathResult r;
    r.label = label;
    ForwardingBench bench(path);
    step(label + QStringLiteral(": latency, %1 x %2 frames")
                     .arg(ForwardingBench::LATENCY_RUNS)
                     .arg(ForwardingBench::LATENCY_FRAMES));
    r.latency = bench.latency();
    step(label + QStringLiteral(": CPU at %1 frames/s").arg(LOW_RATE));
    r.low = bench.cpuAtRate(LOW_RATE, LOW_RATE_SECONDS);
    step(label + QStringLiteral(": CPU at %1 frames/s").arg(HIGH_RATE));
    r.high = bench.cpuAtRate(HIGH_RATE, HIGH_RATE_SECONDS);
    step(label + QStringLiteral(": saturation, %1 s").arg(ForwardingBench::SATURATION_SECONDS));
    r.saturation = bench.saturation();
    step(label + QStringLiteral(": 10 MB flood"));
    r.flood = bench.flood();
    r.measured = true;
    return r;
}

QString verdict(bool pass)
{
    return pass ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

QString ms(double value, int decimals = 3)
{
    return QString::number(value, 'f', decimals) + QStringLiteral(" ms");
}

QString mb(long kb)
{
    return kb < 0 ? QStringLiteral("?") : QString::number(double(kb) / KB_PER_MB, 'f', 1);
}

struct Cell
{
    QString text;
    std::optional<bool> pass; // shown as PASS/MISS for quillon's columns
};

QString show(const Cell& cell, bool judged)
{
    if (!judged || !cell.pass)
        return cell.text;
    return cell.text + QLatin1Char(' ') + verdict(*cell.pass);
}

QString cpuText(const ForwardingBench::Cpu& c)
{
    QString text = QString::number(c.usPerFrame, 'f', 1) + QStringLiteral(" µs");
    if (!c.intact)
        text += QStringLiteral(" (%1 of %2 arrived in order)").arg(c.arrived).arg(c.frames);
    return text;
}

// One row of the forwarding table: a cell for each program from its figures.
using RowMaker = std::function<Cell(const PathResult&)>;

void addRow(ResultTable& table, const QString& name, const QString& target,
            const std::vector<PathResult>& results, const RowMaker& make)
{
    QStringList cells{name};
    for (const PathResult& r : results) {
        if (!r.measured) {
            cells.append(DASH);
            continue;
        }
        cells.append(show(make(r), r.label != QStringLiteral("ser2net")));
    }
    cells.append(target);
    table.addRow(cells);
}

void printForwarding(QTextStream& out, const std::vector<PathResult>& results,
                     const PathResult& reference)
{
    const double referenceMedian =
        reference.measured ? SampleStats(reference.latency.samplesMs).median() : 0;
    QStringList header{QStringLiteral("Terminal forwarding")};
    for (const PathResult& r : results)
        header.append(r.label);
    header.append(QStringLiteral("target"));
    ResultTable table(header);

    addRow(
        table, QStringLiteral("TCP → pty median"), QStringLiteral("≤ ser2net's (ratio ≤ 1.0)"),
        results, [&](const PathResult& r) {
            const double median = SampleStats(r.latency.samplesMs).median();
            return Cell{ms(median), referenceMedian > 0 && median / referenceMedian <= MAX_RATIO};
        });
    addRow(table, QStringLiteral("TCP → pty p99"), QStringLiteral("≤ 1 ms"), results,
           [](const PathResult& r) {
               const double p99 = SampleStats(r.latency.samplesMs).p99();
               return Cell{ms(p99), p99 <= MAX_P99_MS};
           });
    addRow(table, QStringLiteral("ratio median / ser2net"), QStringLiteral("≤ 1.0"), results,
           [&](const PathResult& r) {
               if (referenceMedian <= 0 || r.label == QStringLiteral("ser2net"))
                   return Cell{DASH, {}};
               const double ratio = SampleStats(r.latency.samplesMs).median() / referenceMedian;
               return Cell{QString::number(ratio, 'f', 2), ratio <= MAX_RATIO};
           });
    addRow(table, QStringLiteral("  medians of the 3 runs"), QString(), results,
           [](const PathResult& r) {
               QStringList runs;
               for (const double m : r.latency.runMediansMs)
                   runs.append(QString::number(m, 'f', 3));
               return Cell{runs.join(QLatin1Char('/')), {}};
           });
    addRow(table, QStringLiteral("  frames timed / lost / wrong"), QStringLiteral("lost, wrong 0"),
           results, [](const PathResult& r) {
               return Cell{QStringLiteral("%1 / %2 / %3")
                               .arg(r.latency.samplesMs.size())
                               .arg(r.latency.lost)
                               .arg(r.latency.wrong),
                           r.latency.lost == 0 && r.latency.wrong == 0};
           });
    addRow(table, QStringLiteral("CPU per frame at %1/s").arg(LOW_RATE), QStringLiteral("≤ 50 µs"),
           results, [](const PathResult& r) {
               return Cell{cpuText(r.low), r.low.intact && r.low.usPerFrame <= MAX_CPU_US};
           });
    addRow(table, QStringLiteral("CPU per frame at %1/s").arg(HIGH_RATE), QStringLiteral("≤ 50 µs"),
           results, [](const PathResult& r) {
               return Cell{cpuText(r.high), r.high.intact && r.high.usPerFrame <= MAX_CPU_US};
           });
    addRow(table, QStringLiteral("saturation, none lost/doubled/reordered"),
           QStringLiteral("≥ 20000 frames/s, intact"), results, [](const PathResult& r) {
               const ForwardingBench::Saturation& s = r.saturation;
               QString text =
                   QString::number(s.framesPerSecond, 'f', 0) + QStringLiteral(" frames/s");
               if (!s.intact)
                   text += s.brokenAt >= 0
                               ? QStringLiteral(" (wrong from frame %1)").arg(s.brokenAt)
                               : QStringLiteral(" (%1 of %2 arrived)").arg(s.arrived).arg(s.sent);
               else
                   text += QStringLiteral(" (%1 intact)").arg(s.arrived);
               return Cell{text, s.intact && s.framesPerSecond >= MIN_FRAMES_PER_SECOND};
           });
    addRow(
        table, QStringLiteral("RSS before / flood / 5 s after (MB)"),
        QStringLiteral("growth < 20 MB, after ≤ before + 2 MB"), results, [](const PathResult& r) {
            const ForwardingBench::Flood& f = r.flood;
            const bool ok = f.rssBeforeKb >= 0 &&
                            double(f.rssPeakKb - f.rssBeforeKb) / KB_PER_MB < MAX_RSS_GROWTH_MB &&
                            double(f.rssLaterKb - f.rssBeforeKb) / KB_PER_MB <= RSS_BACK_MB;
            return Cell{QStringLiteral("%1 / %2 / %3")
                            .arg(mb(f.rssBeforeKb), mb(f.rssPeakKb), mb(f.rssLaterKb)),
                        ok};
        });
    addRow(table, QStringLiteral("  flood taken by the program in"), QString(), results,
           [](const PathResult& r) {
               const ForwardingBench::Flood& f = r.flood;
               const QString forwarded =
                   QStringLiteral(", %1 MB at unit 1").arg(mb(long(f.forwardedBytes / 1024)));
               if (f.sendMs < 0)
                   return Cell{QStringLiteral("> %1 s").arg(ForwardingBench::FLOOD_CAP / 1000) +
                                   forwarded,
                               {}};
               return Cell{ms(f.sendMs, 0) + forwarded, {}};
           });
    addRow(table, QStringLiteral("unit 7 frame behind the flood waits"), QStringLiteral("< 1 s"),
           results, [](const PathResult& r) {
               if (!r.label.startsWith(QStringLiteral("quillon")))
                   return Cell{DASH, {}};
               if (r.flood.unit7WaitMs < 0)
                   return Cell{
                       QStringLiteral("not within %1 s").arg(ForwardingBench::FLOOD_CAP / 1000),
                       false};
               return Cell{ms(r.flood.unit7WaitMs, 1),
                           r.flood.intact && r.flood.unit7WaitMs < MAX_BEHIND_FLOOD_MS};
           });
    table.print(out);
    for (const PathResult& r : results) {
        if (!r.error.isEmpty())
            out << r.label << ": not measured: " << r.error << '\n';
    }
}

void printClicks(QTextStream& out, const ClickBench::Result& server, const ClickBench::Result& bare)
{
    ResultTable table({QStringLiteral("Server: click → 12 bytes at the TCP peer"),
                       QStringLiteral("quillon_server"), QStringLiteral("bare Qt button"),
                       QStringLiteral("difference"), QStringLiteral("target")});
    const SampleStats s(server.samplesMs);
    const SampleStats b(bare.samplesMs);
    const bool both = !s.empty() && !b.empty();
    const double extra = s.median() - b.median();
    table.addRow(
        {QStringLiteral("median"), s.empty() ? DASH : ms(s.median()),
         b.empty() ? DASH : ms(b.median()),
         both ? ms(extra) + QLatin1Char(' ') +
                    verdict(extra <= MAX_CLICK_EXTRA_MS && server.lost == 0 && server.wrong == 0)
              : DASH,
         QStringLiteral("≤ 0.5 ms more than the bare button")});
    table.addRow({QStringLiteral("p99"), s.empty() ? DASH : ms(s.p99()),
                  b.empty() ? DASH : ms(b.p99()), both ? ms(s.p99() - b.p99()) : DASH, QString()});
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
void printDelivery(QTextStream& out, const DeliveryBench::Result& r)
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
            {name, s.empty() ? DASH : ms(s.median()), s.empty() ? DASH : ms(s.p99()), target});
    };
    table.addRow({QStringLiteral("added by the programs"),
                  added.empty()
                      ? DASH
                      : ms(added.median()) + QLatin1Char(' ') +
                            verdict(added.median() <= MAX_DELIVERY_ADDED_MS && r.lost == 0),
                  added.empty() ? DASH : ms(added.p99()), QStringLiteral("median ≤ 5 ms")});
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
    const QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("Measure only these parts, comma-separated: ser2net, window, headless, "
                       "server, delivery (default: all)."),
        QStringLiteral("parts"));
    parser.addOptions({terminalOption, serverOption, buttonOption, ser2netOption, onlyOption});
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
        step(QStringLiteral("warning: not root: the terminal's ping to 127.0.0.1 may fail"));
    step(QStringLiteral("logs of the programs in ") + logDir);

    // The reference first, on a quiet machine.
    PathResult ser2net;
    ser2net.label = QStringLiteral("ser2net");
    if (!wanted("ser2net")) {
        ser2net.error = QStringLiteral("left out (--only)");
    } else {
        step(QStringLiteral("starting ser2net"));
        Ser2netUnderTest reference;
        QString error;
        if (reference.start(parser.value(ser2netOption), logDir, &error))
            ser2net = measure(QStringLiteral("ser2net"), reference.path());
        else
            ser2net.error = error;
        reference.stop();
    }

    const QString terminal = parser.value(terminalOption);
    const QStringList options = TerminalUnderTest::helpOptions(terminal, logDir);
    const bool connectOption = options.contains(QStringLiteral("--connect"));
    const bool headlessOption = options.contains(QStringLiteral("--headless"));

    XvfbDisplay display;
    XdotoolSession xdotool;
    QString displayError;
    const bool displayUp = display.start(logDir, &displayError) &&
                           xdotool.start(display.name(), logDir, &displayError);
    if (displayUp)
        step(QStringLiteral("virtual display ") + display.name());

    std::vector<PathResult> results;
    if (!wanted("window")) {
        PathResult gui;
        gui.label = QStringLiteral("quillon (window)");
        gui.error = QStringLiteral("left out (--only)");
        results.push_back(gui);
    } else {
        PathResult gui;
        gui.label = QStringLiteral("quillon (window)");
        step(QStringLiteral("starting quillon_terminal under Xvfb, link switched on by ") +
             (connectOption ? QStringLiteral("--connect") : QStringLiteral("clicking 开始联接")));
        TerminalUnderTest under;
        QString error = displayError;
        if (displayUp && under.start(terminal,
                                     connectOption ? TerminalUnderTest::Start::ConnectOption
                                                   : TerminalUnderTest::Start::Click,
                                     options, display.name(), &xdotool, logDir, &error)) {
            gui = measure(gui.label, under.path());
        } else {
            gui.error = error;
        }
        under.stop();
        results.push_back(gui);
    }
    {
        PathResult headless;
        headless.label = QStringLiteral("quillon --headless");
        if (!wanted("headless")) {
            headless.error = QStringLiteral("left out (--only)");
        } else if (headlessOption) {
            step(QStringLiteral("starting quillon_terminal --headless"));
            TerminalUnderTest under;
            QString error;
            if (under.start(terminal, TerminalUnderTest::Start::Headless, options, {}, nullptr,
                            logDir, &error))
                headless = measure(headless.label, under.path());
            else
                headless.error = error;
            under.stop();
        } else {
            headless.error = QStringLiteral("quillon_terminal --help does not list --headless");
        }
        results.push_back(headless);
    }
    results.push_back(ser2net);

    ClickBench::Result serverClicks;
    ClickBench::Result bareClicks;
    if (!wanted("server")) {
        serverClicks.error = bareClicks.error = QStringLiteral("left out (--only)");
    } else if (displayUp) {
        ClickBench clicks(xdotool, display.name(), logDir);
        step(QStringLiteral("quillon_server and the bare button: %1 clicks each")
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
        step(QStringLiteral("quillon_server and quillon_terminal: %1 presses to 已执行")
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
    out << "Latency: send() of the frame returned on 127.0.0.1 → poll() on the unit's pty master "
           "readable and its 9 bytes read; "
        << ForwardingBench::LATENCY_GAP << " ms between frames.\n";
    const double tick = ProcStats::tickUs();
    out << "CPU: utime+stime from /proc/PID/stat from the first frame sent to the last arrived, "
           "in ticks of "
        << tick / 1000 << " ms: " << LOW_RATE << "/s for " << LOW_RATE_SECONDS << " s (±"
        << tick / (LOW_RATE * LOW_RATE_SECONDS) << " µs a frame), " << HIGH_RATE << "/s for "
        << HIGH_RATE_SECONDS << " s (±"
        << QString::number(tick / (HIGH_RATE * HIGH_RATE_SECONDS), 'f', 1) << " µs).\n\n";
    printForwarding(out, results, ser2net);
    out << '\n';
    printClicks(out, serverClicks, bareClicks);
    out << '\n';
    printDelivery(out, delivery);
    out.flush();
    return 0;
}
