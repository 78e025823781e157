#pragma once

#include "revocationlist.h"

#include <QList>
#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <optional>

class QSslSocket;

// One end's TLS for the link: its own certificate and key, the site CA that must have signed the
// other end, an optional revocation list. Both ends verify each other; nothing else is trusted.
class LinkTls
{
public:
    struct Files
    {
        QString certFile;
        QString keyFile;
        QString caFile;
        QString crlFile; // optional
        // Nothing named: the end speaks plain, as before.
        bool isEmpty() const
        {
            return certFile.isEmpty() && keyFile.isEmpty() && caFile.isEmpty() && crlFile.isEmpty();
        }
    };

    // An end without TLS.
    LinkTls() = default;
    LinkTls(LinkTls&&) noexcept = default;
    LinkTls& operator=(LinkTls&&) noexcept = default;

    // Reads the files; with any of them unusable the end is requested but not usable, and
    // error() names the cause. Certificate, key and CA are all needed.
    static LinkTls fromFiles(const Files& files);
    // TLS that was asked for and cannot be had, for the cause given.
    static LinkTls unusable(const QString& cause);

    // Some TLS file was named: this end never speaks plain.
    bool isRequested() const { return m_requested; }
    bool isUsable() const { return m_requested && m_error.isEmpty(); }
    QString error() const { return m_error; }
    const Files& files() const { return m_files; }
    // Both made only where TLS is used: Qt loads its TLS backend for either of them.
    QSslConfiguration configuration() const
    {
        return m_configuration.value_or(QSslConfiguration());
    }
    QSslCertificate localCertificate() const
    {
        return m_configuration ? m_configuration->localCertificate() : QSslCertificate();
    }

    // A warning when the revocation list is past the time its next one was due, else empty:
    // revocations since then are unknown to this end.
    QString staleListWarning() const;
    // Warns, in the lasting log under category, of a stale list and of key files others may read.
    void warnAtStart(const QLoggingCategory& (*category)()) const;

    // Gives the socket this end's configuration; false when this end is not usable.
    bool apply(QSslSocket& socket) const;
    // After a verified handshake: a cause when the peer's certificate is revoked, else empty.
    QString refusal(const QSslSocket& socket) const;

    // The name a certificate goes by in the logs and the grid: its common name, else its first
    // alternative name, else its serial number.
    static QString certificateName(const QSslCertificate& certificate);
    // The verification errors of a handshake, each with the certificate it concerns.
    static QString describe(const QList<QSslError>& errors);

private:
    bool m_requested = false;
    Files m_files;
    QString m_error;
    std::optional<QSslConfiguration> m_configuration; // only once the files made one
    RevocationList m_revoked;
};
