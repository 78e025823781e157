#include "terminal/terminalconfigcheck.h"

#include "configchecktexts.h"
#include "configreport.h"
#include "leadingnumber.h"
#include "linktls.h"
#include "nearestname.h"
#include "sharedtexts.h"
#include "terminal/qtserialportdevice.h"
#include "terminal/serveraddress.h"
#include "terminal/terminalconfig.h"
#include "terminal/terminaltexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringDecoder>

using namespace ConfigCheckTexts;
using namespace TerminalTexts;

namespace {
const QByteArray UTF8_MARK = QByteArrayLiteral("\xEF\xBB\xBF");
const QString SECTION_LOG = QStringLiteral("Log");
const QString KEY_FILE = QStringLiteral("File");
constexpr int HIGHEST_LISTED_PORT = 16; // the window's list offers COM1 to COM16
constexpr uint HIGHEST_PORT = 65535;

struct Section
{
    QString name; // as the known name spells it
    QStringList keys;
    bool required = true;     // start-up reads every key of keys
    QStringList optionalKeys; // read where present, never missed
};

QList<Section> KnownSections()
{
    QList<Section> sections{{SECTION_SYSTEM,
                             {KEY_SOFTNAME, KEY_DEVELOPER, KEY_SERVER_IP, KEY_SERVER_PORT},
                             true,
                             {KEY_NAME}}};
    for (int row = 0; row < TerminalConfig::ROW_COUNT; ++row)
        sections.append({TerminalConfig::comSection(row),
                         {KEY_ENABLED, KEY_COM_NUM, KEY_COM_BPS},
                         true,
                         {KEY_NAME}});
    sections.append(
        {SECTION_SECURITY, {KEY_CA_FILE, KEY_CERT_FILE, KEY_KEY_FILE, KEY_CRL_FILE}, false, {}});
    sections.append({SECTION_LOG, {KEY_FILE}, false, {}});
    return sections;
}

// The first value of each known key, by section and key as known.
using Values = QMap<QString, QMap<QString, QString>>;

bool IsBoolean(const QString& text)
{
    const QString word = text.trimmed().toLower();
    return QStringList{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("1"),
                       QStringLiteral("0"),    QStringLiteral("yes"),   QStringLiteral("no"),
                       QStringLiteral("on"),   QStringLiteral("off")}
        .contains(word);
}

// Walks the lines as the reader meets them; fills values with each known key's first value.
void CheckLines(const QStringList& lines, ConfigReport& report, Values* values)
{
    const QList<Section> known = KnownSections();
    QStringList sectionNames;
    for (const Section& section : known)
        sectionNames << section.name;
    const Section* current = nullptr;
    QString currentName;
    bool inUnknown = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int number = i + 1;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            currentName = line.mid(1, line.size() - 2);
            current = nullptr;
            for (const Section& section : known) {
                if (section.name.compare(currentName, Qt::CaseInsensitive) == 0)
                    current = &section;
            }
            inUnknown = current == nullptr;
            if (current)
                (*values)[current->name]; // there, if only with a header
            if (inUnknown)
                report.warn(
                    UnknownSectionWarning(currentName, NearestName(currentName, sectionNames)));
            continue;
        }
        if (currentName.isNull()) {
            if (!line.trimmed().isEmpty())
                report.warn(OutsideSectionWarning(number));
            continue;
        }
        if (inUnknown)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            // The reader joins such a line with the next one into one name.
            if (i + 1 < lines.size() && !lines[i + 1].startsWith(QLatin1Char('[')))
                report.warn(NotKeyLineWarning(number, currentName));
            continue;
        }
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        const QStringList sectionKeys = current->keys + current->optionalKeys;
        QString knownKey;
        for (const QString& candidate : sectionKeys) {
            if (candidate.compare(key, Qt::CaseInsensitive) == 0)
                knownKey = candidate;
        }
        if (knownKey.isEmpty()) {
            report.warn(
                UnknownKeyWarning(KeyText(currentName, key, value), NearestName(key, sectionKeys)));
            continue;
        }
        QMap<QString, QString>& section = (*values)[current->name];
        if (section.contains(knownKey))
            report.warn(TwiceWarning(currentName, knownKey));
        else
            section.insert(knownKey, value);
    }
    for (const Section& section : known) {
        if (!section.required)
            continue;
        if (!values->contains(section.name)) {
            report.warn(
                MissingSectionWarning(section.name, section.keys.join(QStringLiteral(", "))));
            continue;
        }
        for (const QString& key : section.keys) {
            if (!values->value(section.name).contains(key))
                report.warn(MissingKeyWarning(section.name, key));
        }
    }
}

void CheckValues(const Values& values, ConfigReport& report)
{
    const auto text = [&values](const QString& section, const QString& key) {
        return KeyText(section, key, values.value(section).value(key));
    };
    const QMap<QString, QString> system = values.value(SECTION_SYSTEM);
    if (system.contains(KEY_SERVER_IP)) {
        const ServerAddress::Result address = ServerAddress::parse(system.value(KEY_SERVER_IP));
        if (address.isError())
            report.warn(BadValueWarning(text(SECTION_SYSTEM, KEY_SERVER_IP),
                                        address.description.simplified()));
    }
    if (system.contains(KEY_SERVER_PORT)) {
        bool ok = false;
        const uint port = system.value(KEY_SERVER_PORT).toUInt(&ok);
        if (!ok || port == 0 || port > HIGHEST_PORT)
            report.warn(BadValueWarning(text(SECTION_SYSTEM, KEY_SERVER_PORT), EXPECTED_PORT));
    }
    for (int row = 0; row < TerminalConfig::ROW_COUNT; ++row) {
        const QString section = TerminalConfig::comSection(row);
        const QMap<QString, QString> com = values.value(section);
        if (com.contains(KEY_ENABLED) && com.value(KEY_ENABLED) != QStringLiteral("0") &&
            com.value(KEY_ENABLED) != QStringLiteral("1"))
            report.warn(BadValueWarning(text(section, KEY_ENABLED), EXPECTED_ZERO_ONE));
        if (com.contains(KEY_COM_NUM)) {
            bool ok = false;
            const int number = com.value(KEY_COM_NUM).toInt(&ok);
            if (!ok || number < 1 || number > HIGHEST_LISTED_PORT)
                report.warn(BadValueWarning(text(section, KEY_COM_NUM), EXPECTED_COM_NUMBER));
        }
        if (com.contains(KEY_COM_BPS)) {
            bool ok = false;
            const int rate = com.value(KEY_COM_BPS).toInt(&ok);
            if (!ok || rate <= 0)
                report.warn(BadValueWarning(text(section, KEY_COM_BPS), EXPECTED_RATE));
        }
    }
    const QMap<QString, QString> log = values.value(SECTION_LOG);
    if (log.contains(KEY_FILE) && !IsBoolean(log.value(KEY_FILE)))
        report.warn(BadValueWarning(text(SECTION_LOG, KEY_FILE), EXPECTED_BOOLEAN));
}

void Plan(const QString& path, const QString& filesDirectory, const Values& values,
          ConfigReport& report)
{
    const QMap<QString, QString> system = values.value(SECTION_SYSTEM);
    const QMap<QString, QString> security = values.value(SECTION_SECURITY);
    const QDir beside = QFileInfo(path).absoluteDir();
    const auto file = [&](const QString& key) {
        const QString value = security.value(key);
        return value.isEmpty() ? value : QDir::cleanPath(beside.absoluteFilePath(value));
    };
    const LinkTls::Files files{file(KEY_CERT_FILE), file(KEY_KEY_FILE), file(KEY_CA_FILE),
                               file(KEY_CRL_FILE)};
    const ServerAddress::Result address = ServerAddress::parse(system.value(KEY_SERVER_IP));
    report.plan(ServerLine(address.isError() ? system.value(KEY_SERVER_IP) : address.text(),
                           system.value(KEY_SERVER_PORT), !files.isEmpty()));
    if (!files.isEmpty()) {
        bool readable = true;
        for (const QString& key : {KEY_CA_FILE, KEY_CERT_FILE, KEY_KEY_FILE, KEY_CRL_FILE}) {
            if (!file(key).isEmpty() &&
                !report.checkReadable(KeyText(SECTION_SECURITY, key, security.value(key)),
                                      file(key)))
                readable = false;
        }
        const LinkTls tls = LinkTls::fromFiles(files);
        if (tls.isUsable())
            report.plan(TerminalTlsLine(LinkTls::certificateName(tls.localCertificate()),
                                        files.caFile, !files.crlFile.isEmpty()));
        else if (readable)
            report.warn(tls.error());
    }
    bool anyInUse = false;
    for (int row = 0; row < TerminalConfig::ROW_COUNT; ++row) {
        const QMap<QString, QString> com = values.value(TerminalConfig::comSection(row));
        if (LeadingNumber(com.value(KEY_ENABLED)) != 1)
            continue;
        anyInUse = true;
        const int number = TerminalConfig::toPortNumber(com.value(KEY_COM_NUM));
        report.plan(UnitLine(row + 1, number,
                             QtSerialPortDevice::devicePath(filesDirectory, number, false),
                             com.value(KEY_COM_BPS)));
    }
    if (!anyInUse) {
        report.plan(NO_UNIT_LINE);
        report.warn(NoUnitInUseMessage(path));
    }
    const QString logFile = values.value(SECTION_LOG).value(KEY_FILE).trimmed().toLower();
    const bool off = QStringList{QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("no"),
                                 QStringLiteral("off")}
                         .contains(logFile);
    report.plan(LogFileLine(logFile.isEmpty() ? std::nullopt : std::optional<bool>(!off)));
}
} // namespace

int TerminalConfigCheck::run(const QString& path, const QString& filesDirectory, QString* text)
{
    ConfigReport report;
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        report.warn(NotFoundWarning(path));
    } else if (!file.open(QIODevice::ReadOnly)) {
        report.warn(UnreadableWarning(path, file.errorString()));
    } else {
        QByteArray bytes = file.readAll();
        if (bytes.startsWith(UTF8_MARK))
            report.warn(Utf8MarkMessage(path));
        QStringDecoder decoder("GBK");
        const QString whole = decoder.decode(bytes);
        if (whole.trimmed().isEmpty()) {
            report.warn(EmptySaveIniWarning(path));
        } else {
            QStringList lines = whole.split(QLatin1Char('\n'));
            for (QString& line : lines) {
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
            }
            if (!lines.isEmpty() && lines.constLast().isEmpty())
                lines.removeLast();
            Values values;
            CheckLines(lines, report, &values);
            CheckValues(values, report);
            Plan(path, filesDirectory, values, report);
        }
    }
    *text = report.text(ConfigurationLine(path));
    return report.exitStatus();
}
