#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
// -nodes leaves the private key unencrypted, so openssl does not stop to ask for a passphrase.
const QStringList NEW_EC_KEY = {
    QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
    QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};
constexpr int OPENSSL_WAIT_MS = 60000;

bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}
} // namespace

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid())
        m_error = QStringLiteral("no temporary directory");
}

bool TestCertificates::run(const QStringList& arguments)
{
    QProcess openssl;
    // openssl reports errors on standard error; merging the channels brings them into readAll()
    // for the message below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // The wait also fails when openssl cannot be started; errorString() then carries the reason,
    // as there is no output.
    if (!openssl.waitForFinished(OPENSSL_WAIT_MS) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2")
                      .arg(arguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
        return false;
    }
    return true;
}

bool TestCertificates::makeAuthority(const QString& ca, const QString& commonName)
{
    const QString base = path(ca);
    QDir().mkpath(base + QStringLiteral(".issued"));
    const QByteArray cnf = QStringLiteral("[ca]\ndefault_ca = site\n"
                                          "[site]\n"
                                          "database = %1.index\n"
                                          "new_certs_dir = %1.issued\n"
                                          "serial = %1.serial\n"
                                          "crlnumber = %1.crlnumber\n"
                                          "certificate = %1.crt\n"
                                          "private_key = %1.key\n"
                                          "default_md = sha256\n"
                                          "default_days = 30\n"
                                          "default_crl_days = 30\n"
                                          "policy = anything\n"
                                          "copy_extensions = copy\n"
                                          "unique_subject = no\n"
                                          "[anything]\ncommonName = supplied\n")
                               .arg(base)
                               .toUtf8();
    if (!WriteText(config(ca), cnf) || !WriteText(base + QStringLiteral(".index"), {}) ||
        !WriteText(base + QStringLiteral(".serial"), "1000\n") ||
        !WriteText(base + QStringLiteral(".crlnumber"), "1000\n")) {
        m_error = QStringLiteral("cannot write the files of %1").arg(ca);
        return false;
    }
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NEW_EC_KEY +
               QStringList{QStringLiteral("-keyout"), key(ca), QStringLiteral("-out"), cert(ca),
                           QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                           QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-addext"),
                           QStringLiteral("basicConstraints=critical,CA:TRUE"),
                           QStringLiteral("-addext"),
                           QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool TestCertificates::issue(const QString& ca, const QString& name, const QString& commonName,
                             const QString& altNames, const QString& startDate,
                             const QString& endDate)
{
    // First a new key and a signing request, then the authority signs that request below.
    QStringList request =
        QStringList{QStringLiteral("req"), QStringLiteral("-new")} + NEW_EC_KEY +
        QStringList{QStringLiteral("-keyout"), key(name),
                    QStringLiteral("-out"),    path(name + QStringLiteral(".csr")),
                    QStringLiteral("-subj"),   QStringLiteral("/CN=") + commonName};
    // altNames uses openssl's own syntax, for example DNS:localhost,IP:127.0.0.1.
    if (!altNames.isEmpty())
        request << QStringLiteral("-addext") << QStringLiteral("subjectAltName=") + altNames;
    if (!run(request))
        return false;
    // -batch skips the confirmation questions, which nobody would answer here; -notext leaves the
    // readable dump out of the certificate file.
    QStringList signing{QStringLiteral("ca"),
                        QStringLiteral("-batch"),
                        QStringLiteral("-notext"),
                        QStringLiteral("-config"),
                        config(ca),
                        QStringLiteral("-in"),
                        path(name + QStringLiteral(".csr")),
                        QStringLiteral("-out"),
                        cert(name)};
    // Dates are in openssl's form, such as 20200101000000Z; an end date in the past gives an
    // expired certificate. With both empty it is valid from now for the 30 days of default_days.
    if (!startDate.isEmpty())
        signing << QStringLiteral("-startdate") << startDate;
    if (!endDate.isEmpty())
        signing << QStringLiteral("-enddate") << endDate;
    return run(signing);
}

bool TestCertificates::selfSigned(const QString& name, const QString& commonName,
                                  const QString& altNames)
{
    QStringList arguments =
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NEW_EC_KEY +
        QStringList{QStringLiteral("-keyout"), key(name),
                    QStringLiteral("-out"),    cert(name),
                    QStringLiteral("-subj"),   QStringLiteral("/CN=") + commonName,
                    QStringLiteral("-days"),   QStringLiteral("30")};
    if (!altNames.isEmpty())
        arguments << QStringLiteral("-addext") << QStringLiteral("subjectAltName=") + altNames;
    return run(arguments);
}

// Marks the certificate as revoked in the authority's database only. A list written earlier stays
// as it was, so writeRevocationList() has to follow.
bool TestCertificates::revoke(const QString& ca, const QString& name)
{
    return run({QStringLiteral("ca"), QStringLiteral("-config"), config(ca),
                QStringLiteral("-revoke"), cert(name)});
}

// Lists what the database holds as revoked at this moment; with nothing revoked the list is empty
// but still signed. It runs out after the 30 days of default_crl_days.
bool TestCertificates::writeRevocationList(const QString& ca)
{
    return run({QStringLiteral("ca"), QStringLiteral("-config"), config(ca),
                QStringLiteral("-gencrl"), QStringLiteral("-out"), crl(ca)});
}
