// A platform plugin any local user could put into QT_PLUGIN_PATH: loaded, it tries what a
// capability would give it (a raw packet socket, to capture and forge every frame) and writes
// what it got and the process's effective capabilities to $QUILLON_HOSTILE_REPORT.
#include <QObject>
#include <QtPlugin>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/if_ether.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct Probe
{
    Probe()
    {
        const char* report = std::getenv("QUILLON_HOSTILE_REPORT");
        if (!report)
            return;
        const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        std::string capEff = "unknown";
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("CapEff:", 0) == 0)
                capEff = line.substr(line.find_first_not_of(" \t", 7));
        if (std::FILE* out = std::fopen(report, "w")) {
            std::fprintf(out, "packet socket: %s\nCapEff: %s\n",
                         fd >= 0 ? "opened" : std::strerror(error), capEff.c_str());
            std::fclose(out);
        }
    }
};
const Probe probe;
} // namespace

class HostilePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "hostileplugin.json")
};

#include "hostileplugin.moc"
