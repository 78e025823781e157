#include "hubbench.h"

#include <QCoreApplication>
#include <cstdio>

// quillon_hubbench: the MQTT hub's figures (scripts/bench.sh --hub); as root, for the
// terminals' ping.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    HubBench bench;
    QString error;
    if (!bench.run(&error)) {
        std::fprintf(stderr, "quillon_hubbench: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
