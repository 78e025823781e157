#pragma once

#include <QByteArray>
#include <QString>

// The far end of one alarm unit's serial line: a pseudo-terminal whose master the benchmark
// reads, the slave kept open too (so the master never hangs up between opens) and reachable
// through a COMn link in the program directory.
class PtyUnit
{
public:
    PtyUnit() = default;
    ~PtyUnit();
    PtyUnit(const PtyUnit&) = delete;
    PtyUnit& operator=(const PtyUnit&) = delete;

    bool open(QString* error);
    // Makes linkPath a symbolic link to the slave.
    bool link(const QString& linkPath, QString* error);
    int master() const { return m_master; }
    QString slavePath() const { return m_slavePath; }
    // Reads whatever is waiting, without blocking; appends it to into when given.
    qsizetype drain(QByteArray* into = nullptr);

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_linkPath;
};
