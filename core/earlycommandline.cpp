#include "earlycommandline.h"

#include "lastinglog.h"
#include "program.h"
#include "sharedtexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {
// Qt's window-system options that take a value, and those that do not.
const QStringList TOOLKIT_VALUE_OPTIONS = {QStringLiteral("platform"),
                                           QStringLiteral("platformpluginpath"),
                                           QStringLiteral("platformtheme"),
                                           QStringLiteral("plugin"),
                                           QStringLiteral("qwindowgeometry"),
                                           QStringLiteral("qwindowtitle"),
                                           QStringLiteral("qwindowicon"),
                                           QStringLiteral("display"),
                                           QStringLiteral("geometry"),
                                           QStringLiteral("style"),
                                           QStringLiteral("stylesheet"),
                                           QStringLiteral("session"),
                                           QStringLiteral("name"),
                                           QStringLiteral("title")};
const QStringList TOOLKIT_FLAGS = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};

// The option's name when argument is one of Qt's single-dash options, else empty.
QString ToolkitOption(const QString& argument)
{
    // A double-dash option is left for the parser, so --platform is not filtered out. An empty
    // result matches neither list, so ordinary arguments are kept.
    if (!argument.startsWith(QLatin1Char('-')) || argument.startsWith(QStringLiteral("--")))
        return QString();
    return argument.mid(1);
}

void Print(FILE* stream, const QString& text)
{
    // Encoded for the user's locale, as a terminal expects; characters that encoding lacks are
    // lost.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed at once, so the text is out even if the program ends abruptly afterwards.
    std::fflush(stream);
}
} // namespace

bool EarlyCommandLine::displayMissing(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    for (int k = 1; k < argc; ++k) {
        if (ToolkitOption(QString::fromLocal8Bit(argv[k])) == QStringLiteral("platform"))
            return false;
    }
    return true;
}

QString EarlyCommandLine::programDirectory()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QStringList EarlyCommandLine::arguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int k = 0; k < argc; ++k) {
        const QString argument = QString::fromLocal8Bit(argv[k]);
        const QString option = k > 0 ? ToolkitOption(argument) : QString();
        if (TOOLKIT_VALUE_OPTIONS.contains(option)) {
            ++k; // its value goes with it
            continue;
        }
        if (TOOLKIT_FLAGS.contains(option))
            continue;
        arguments << argument;
    }
    return arguments;
}

void EarlyCommandLine::prepare(QCommandLineParser& parser, const QString& programName,
                               const QString& description)
{
    QCoreApplication::setApplicationName(programName);
    QCoreApplication::setApplicationVersion(VersionText());
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
}

std::optional<int> EarlyCommandLine::parse(QCommandLineParser& parser, const QStringList& arguments)
{
    if (!parser.parse(arguments)) {
        writeError(parser.errorText());
        return EXIT_USAGE;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object Qt cannot name the program itself.
        Print(stdout, parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                QCoreApplication::applicationName()));
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                          QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return 0;
    }
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        writeError(SharedTexts::UnexpectedArgumentMessage(stray.constFirst()));
        return EXIT_USAGE;
    }
    return std::nullopt;
}

void EarlyCommandLine::writeError(const QString& text)
{
    const QString line =
        QCoreApplication::applicationName() + QStringLiteral(": ") + text + QLatin1Char('\n');
    Print(stderr, LastingLog::standardErrorIsJournal() ? QStringLiteral("<3>") + line : line);
}
