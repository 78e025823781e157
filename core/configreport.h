#pragma once

#include <QString>
#include <QStringList>

// What a configuration check found: a warning for each fault, and what the program would do.
// Printed on standard output by --check-config; ends 0 without warnings, 1 with any.
class ConfigReport
{
public:
    static constexpr int EXIT_CLEAN = 0;
    static constexpr int EXIT_WARNINGS = 1;

    void warn(const QString& text) { m_warnings << text; }
    void plan(const QString& text) { m_plan << text; }
    // A file the configuration names: a warning when it cannot be opened for reading.
    bool checkReadable(const QString& keyText, const QString& path);

    const QStringList& warnings() const { return m_warnings; }
    const QStringList& planned() const { return m_plan; }
    // The first line (the file checked), the warnings, the plan and a summary.
    QString text(const QString& firstLine) const;
    int exitStatus() const { return m_warnings.isEmpty() ? EXIT_CLEAN : EXIT_WARNINGS; }

private:
    QStringList m_warnings;
    QStringList m_plan;
};
