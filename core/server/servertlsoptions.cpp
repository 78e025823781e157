/*
 * Defines the TLS command line options once and turns them into a LinkTls: addTo registers them,
 * read collects their values after the parser has run, and load builds the result from those
 * settings.
 */
#include "server/servertlsoptions.h"

#include "server/servertexts.h"

#include <QCommandLineParser>

ServerTlsOptions::ServerTlsOptions()
    : m_cert(QStringLiteral("tls-cert"), ServerTexts::HELP_TLS_CERT,
             ServerTexts::HELP_VALUE_TLS_FILE),
      m_key(QStringLiteral("tls-key"), ServerTexts::HELP_TLS_KEY, ServerTexts::HELP_VALUE_TLS_FILE),
      m_ca(QStringLiteral("tls-ca"), ServerTexts::HELP_TLS_CA, ServerTexts::HELP_VALUE_TLS_FILE),
      m_crl(QStringLiteral("tls-crl"), ServerTexts::HELP_TLS_CRL, ServerTexts::HELP_VALUE_TLS_FILE),
      m_only(QStringLiteral("tls-only"), ServerTexts::HELP_TLS_ONLY)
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
    // value() gives an empty string for an option that was not given, as none has a default.
    settings.files.certFile = parser.value(m_cert);
    settings.files.keyFile = parser.value(m_key);
    settings.files.caFile = parser.value(m_ca);
    settings.files.crlFile = parser.value(m_crl);
    settings.tlsOnly = parser.isSet(m_only);
    return settings;
}

LinkTls ServerTlsOptions::load(const Settings& settings)
{
    // Without this test --tls-only alone would reach fromFiles with no files; any file given
    // leaves the judgement to fromFiles.
    if (settings.tlsOnly && settings.files.isEmpty())
        return LinkTls::unusable(ServerTexts::TLS_ONLY_UNUSABLE);
    return LinkTls::fromFiles(settings.files);
}
