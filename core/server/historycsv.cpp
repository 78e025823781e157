#include "server/historycsv.h"

#include "linkprotocol.h"
#include "server/historystore.h"
#include "server/servertexts.h"

#include <QIODevice>

namespace {
const QString TIME_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QString Time(const QDateTime& moment)
{
    return moment.isValid() ? moment.toLocalTime().toString(TIME_FORMAT) : QString();
}

QString ModeText(int mode)
{
    if (mode < 0 || mode >= ALARM_COMMAND_COUNT)
        return ServerTexts::HISTORY_NO_COMMAND;
    return AlarmCommands()[size_t(mode)].caption;
}
} // namespace

QStringList HistoryCsv::fields(const HistoryCommand& c)
{
    return {Time(c.sent),
            c.origin,
            c.terminal,
            c.address,
            QString::number(c.unit),
            c.unitName,
            ModeText(c.mode),
            Time(c.settled),
            ServerTexts::HistoryOutcomeText(c.outcome),
            c.detail};
}

QByteArray HistoryCsv::record(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        QByteArray field = fields[i].toUtf8();
        if (field.contains('"') || field.contains(',') || field.contains('\r') ||
            field.contains('\n')) {
            field.replace("\"", "\"\"");
            field = '"' + field + '"';
        }
        line += field;
    }
    return line + "\r\n";
}

namespace {
constexpr int EVENTS_AT_MOST = 10000000;

QByteArray Line(const QStringList& fields, bool csv)
{
    if (csv)
        return HistoryCsv::record(fields);
    QStringList flat = fields;
    for (QString& field : flat)
        field.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat.join(QLatin1Char('\t')).toUtf8() + '\n';
}
} // namespace

qint64 HistoryCsv::writeEvents(HistoryStore& store, const HistoryFilter& filter, bool csv,
                               QIODevice& out, QString* error)
{
    QStringList header;
    for (const QString& column : ServerTexts::HISTORY_EVENT_HEADERS)
        header << column;
    if ((csv && out.write(bom()) < 0) || out.write(Line(header, csv)) < 0) {
        *error = out.errorString();
        return -1;
    }
    QString failure;
    const QList<HistoryEvent> events =
        store.events(filter.since, filter.until, EVENTS_AT_MOST, &failure);
    if (!failure.isEmpty()) {
        *error = failure;
        return -1;
    }
    qint64 written = 0;
    for (const HistoryEvent& e : events) {
        if (!filter.terminal.isEmpty() && e.terminal != filter.terminal)
            continue;
        if (filter.unit > 0 && e.unit != filter.unit)
            continue;
        const QStringList fields{Time(e.when),
                                 ServerTexts::HistoryEventText(e.kind),
                                 e.terminal,
                                 e.address,
                                 e.unit > 0 ? QString::number(e.unit) : QString(),
                                 e.text};
        if (out.write(Line(fields, csv)) < 0) {
            *error = out.errorString();
            return -1;
        }
        ++written;
    }
    return written;
}

qint64 HistoryCsv::write(HistoryStore& store, HistoryFilter filter, bool csv, QIODevice& out,
                         QString* error)
{
    QStringList header;
    for (const QString& column : ServerTexts::HISTORY_HEADERS)
        header << column;
    const auto line = [csv](const QStringList& fields) { return Line(fields, csv); };
    if ((csv && out.write(bom()) < 0) || out.write(line(header)) < 0) {
        *error = out.errorString();
        return -1;
    }
    filter.limit = PAGE;
    filter.beforeId = 0;
    qint64 written = 0;
    for (;;) {
        QString failure;
        const QList<HistoryCommand> rows = store.commands(filter, &failure);
        if (!failure.isEmpty()) {
            *error = failure;
            return -1;
        }
        for (const HistoryCommand& row : rows) {
            if (out.write(line(fields(row))) < 0) {
                *error = out.errorString();
                return -1;
            }
        }
        written += rows.size();
        if (rows.size() < PAGE)
            return written;
        filter.beforeSent = rows.last().sent.toMSecsSinceEpoch();
        filter.beforeId = rows.last().id;
    }
}
