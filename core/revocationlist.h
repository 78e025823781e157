#pragma once

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <memory>

// A certificate revocation list in PEM, checked against the site CA that signed it: Qt's TLS
// configuration has no place for one, so revoked peers are looked up here after the handshake.
class RevocationList
{
public:
    RevocationList();
    ~RevocationList();
    RevocationList(RevocationList&&) noexcept;
    RevocationList& operator=(RevocationList&&) noexcept;

    // Reads the list and checks its signature against one of the authorities. False with a
    // cause in error() when the file is unreadable, not a list, or signed by none of them.
    bool load(const QString& path, const QList<QSslCertificate>& authorities);
    bool isLoaded() const { return m_entries != nullptr; }
    // Whether the list names the certificate's serial number.
    bool revokes(const QSslCertificate& certificate) const;
    // When the authority meant to issue the next list; invalid when it says nothing.
    QDateTime nextUpdate() const;
    QString error() const { return m_error; }

private:
    struct Entries;
    std::unique_ptr<Entries> m_entries;
    QString m_error;
};
