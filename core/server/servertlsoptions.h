#pragma once

#include "linktls.h"

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

// The server's TLS options --tls-cert, --tls-key, --tls-ca, --tls-crl and --tls-only: adds them to
// a command line parser and reads them back, for the window and the headless start alike.
class ServerTlsOptions
{
public:
    struct Settings
    {
        LinkTls::Files files;
        bool tlsOnly = false;
        // Anything given: the server must not start without usable TLS.
        bool isEmpty() const { return files.isEmpty() && !tlsOnly; }
    };

    ServerTlsOptions();
    void addTo(QCommandLineParser& parser) const;
    Settings read(const QCommandLineParser& parser) const;
    // The settings as the connection table takes them; error() of the result names any
    // unusable file, and tls-only without a certificate is an error too.
    static LinkTls load(const Settings& settings);

private:
    QCommandLineOption m_cert;
    QCommandLineOption m_key;
    QCommandLineOption m_ca;
    QCommandLineOption m_crl;
    QCommandLineOption m_only;
};
