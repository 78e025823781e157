#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

// A program's command line read before any application object or display exists: help and
// version are printed, a bad option or a stray argument ends the program with the usage status.
class EarlyCommandLine
{
public:
    static constexpr int EXIT_USAGE = 2;

    // argv as text, without the options Qt's window system takes for itself (-platform, -display
    // and the like), which the application object reads later.
    static QStringList arguments(int argc, char* argv[]);
    // Names the program and its version for help, version and errors, and gives parser the
    // description and the help and version options.
    static void prepare(QCommandLineParser& parser, const QString& programName,
                        const QString& description);
    // Parses arguments with parser, which has the help and version options. Returns the exit
    // status when the program must end now (0 after help or version), else nothing. Positional
    // arguments are refused.
    static std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments);
    // Without a display the window's toolkit would abort (status 134): true when neither
    // QT_QPA_PLATFORM, -platform nor a DISPLAY or WAYLAND_DISPLAY names one.
    static bool displayMissing(int argc, char* argv[]);
    // The directory of the program file, before any application object exists.
    static QString programDirectory();
    // "program: text" on standard error, with the error priority when that is the journal.
    static void writeError(const QString& text);
};
