#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Certificates made for one test run with Debian's openssl, in a directory removed afterwards:
// site authorities, certificates they issue (with dates and names of the test's choice),
// self-signed strangers and revocation lists. No key outlives the run.
class TestCertificates
{
public:
    TestCertificates();
    bool isValid() const { return m_dir.isValid() && m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString dir() const { return m_dir.path(); }

    // The files of one certificate: name.crt and name.key.
    QString cert(const QString& name) const { return path(name + QStringLiteral(".crt")); }
    QString key(const QString& name) const { return path(name + QStringLiteral(".key")); }
    QString crl(const QString& ca) const { return path(ca + QStringLiteral(".crl")); }
    QString path(const QString& file) const { return m_dir.filePath(file); }

    // A site authority that can issue and revoke.
    bool makeAuthority(const QString& ca, const QString& commonName);
    // A certificate of the authority; altNames as openssl writes them ("IP:127.0.0.1"); dates
    // as YYYYMMDDHHMMSSZ, empty for now and thirty days on.
    bool issue(const QString& ca, const QString& name, const QString& commonName,
               const QString& altNames = QString(), const QString& startDate = QString(),
               const QString& endDate = QString());
    bool selfSigned(const QString& name, const QString& commonName,
                    const QString& altNames = QString());
    bool revoke(const QString& ca, const QString& name);
    // The authority's revocation list as it stands, in crl(ca).
    bool writeRevocationList(const QString& ca);

private:
    bool run(const QStringList& arguments);
    QString config(const QString& ca) const { return path(ca + QStringLiteral(".cnf")); }

    QTemporaryDir m_dir;
    QString m_error;
};
