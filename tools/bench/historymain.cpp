#include "historybench.h"

#include <QApplication>
#include <QTemporaryDir>

// quillon_historybench [rate] [seconds] [rows]: the history's figures (offscreen, one process).
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    HistoryBench::Load load;
    load.rate = args.value(1, QStringLiteral("1000")).toInt();
    load.seconds = args.value(2, QStringLiteral("10")).toInt();
    const int rows = args.value(3, QStringLiteral("1000000")).toInt();
    QTemporaryDir dir;
    return HistoryBench().run(load, rows, dir.path()) ? 0 : 1;
}
