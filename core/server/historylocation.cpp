#include "server/historylocation.h"

#include "lastinglog.h"
#include "server/servertexts.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

namespace {
const QString SQLITE_SCHEME = QStringLiteral("sqlite:");
} // namespace

QString HistoryLocation::defaultPath()
{
    return LastingLog::defaultDirectory() + QLatin1Char('/') + FILE_NAME;
}

std::optional<HistoryLocation> HistoryLocation::parse(const QString& database,
                                                      const QString& baseDirectory, QString* error)
{
    HistoryLocation where;
    const QString text = database.trimmed();
    if (text.isEmpty()) {
        where.path = defaultPath();
        return where;
    }
    if (text.startsWith(QStringLiteral("postgresql://")) ||
        text.startsWith(QStringLiteral("postgres://"))) {
        const QUrl url(text, QUrl::StrictMode);
        const QString socket =
            QUrlQuery(url).queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        QString name = url.path(QUrl::FullyDecoded);
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        if (!url.isValid() || url.userName().isEmpty() || !url.password().isEmpty() ||
            name.isEmpty() || name.contains(QLatin1Char('/')) ||
            (url.host().isEmpty() == socket.isEmpty()) ||
            (!socket.isEmpty() && !QDir::isAbsolutePath(socket))) {
            *error = ServerTexts::BadHistoryDatabaseMessage(text);
            return std::nullopt;
        }
        where.engine = Engine::Postgres;
        where.host = socket.isEmpty() ? url.host() : socket;
        where.port = url.port(POSTGRES_PORT);
        where.user = url.userName(QUrl::FullyDecoded);
        where.database = name;
        return where;
    }
    QString path = text.startsWith(SQLITE_SCHEME) ? text.mid(SQLITE_SCHEME.size()) : text;
    if (path.isEmpty() || path.contains(QStringLiteral("://"))) {
        *error = ServerTexts::BadHistoryDatabaseMessage(text);
        return std::nullopt;
    }
    where.path = QDir::isAbsolutePath(path) ? QDir::cleanPath(path)
                                            : QDir(baseDirectory).absoluteFilePath(path);
    return where;
}

QString HistoryLocation::describe() const
{
    if (engine == Engine::Sqlite)
        return path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}
