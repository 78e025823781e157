#include "server/servertlsoptions.h"

#include <QCommandLineParser>

ServerTlsOptions::ServerTlsOptions()
    : m_cert(QStringLiteral("tls-cert"),
             QStringLiteral("The server's certificate (PEM) for terminals that speak TLS."),
             QStringLiteral("FILE")),
      m_key(QStringLiteral("tls-key"), QStringLiteral("The private key of --tls-cert (PEM)."),
            QStringLiteral("FILE")),
      m_ca(QStringLiteral("tls-ca"),
           QStringLiteral("The site CA (PEM) that must have signed every terminal's certificate."),
           QStringLiteral("FILE")),
      m_crl(QStringLiteral("tls-crl"),
            QStringLiteral("A revocation list (PEM) of the site CA: its terminals are refused."),
            QStringLiteral("FILE")),
      m_only(QStringLiteral("tls-only"),
             QStringLiteral("Refuse every terminal that does not speak TLS (default: plain "
                            "terminals are still served)."))
{
}

void ServerTlsOptions::addTo(QCommandLineParser& parser) const
{
    parser.addOption(m_cert);
    parser.addOption(m_key);
    parser.addOption(m_ca);
    parser.addOption(m_crl);
    parser.addOption(m_only);
}

ServerTlsOptions::Settings ServerTlsOptions::read(const QCommandLineParser& parser) const
{
    Settings settings;
    settings.files.certFile = parser.value(m_cert);
    settings.files.keyFile = parser.value(m_key);
    settings.files.caFile = parser.value(m_ca);
    settings.files.crlFile = parser.value(m_crl);
    settings.tlsOnly = parser.isSet(m_only);
    return settings;
}

LinkTls ServerTlsOptions::load(const Settings& settings)
{
    if (settings.tlsOnly && settings.files.isEmpty())
        return LinkTls::unusable(
            QStringLiteral("--tls-only needs --tls-cert, --tls-key and --tls-ca"));
    return LinkTls::fromFiles(settings.files);
}
