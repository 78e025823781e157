#pragma once

#include <QString>

// A program's window in a shared library of its own beside the program, loaded only when the
// window is shown: the headless modes never map Qt Gui, Widgets, X11 or GL into the process.
class WindowModule
{
public:
    static constexpr int EXIT_NO_MODULE = 1;

    // The module of the program named programName ("quillon_terminal") beside programPath, the
    // running program's own file when that is empty.
    explicit WindowModule(const QString& programName, const QString& programPath = {});
    // Loads the module once (never unloaded: Qt keeps pointers into it until the process ends)
    // and returns its entry function named symbol, or nullptr with error() saying why.
    void* entry(const char* symbol);
    QString path() const { return m_path; }
    QString error() const { return m_error; }

    // The module's file name for a program: "quillon_terminal_window.so".
    static QString fileName(const QString& programName);
    // The running program's own file, from the kernel (a link to it is resolved).
    static QString runningProgram();
    // Copies the module beside program (a built program) to beside target (its copy); true also
    // when the program has no module. For tests and the benchmark, which run copies.
    static bool copyBeside(const QString& program, const QString& target, QString* error);

private:
    QString m_path;
    QString m_error;
    void* m_handle = nullptr;
};
