#pragma once

#include "terminal/deliverywatch.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class TerminalEngine;

// A technician's check of one alarm unit without a display: its port opened as the test panel
// opens it, one command written, the answer awaited and judged as the server would hear it.
class UnitCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int EXIT_CONFIRMED = 0;
    static constexpr int EXIT_FAILED = 1; // no answer, a wrong one, or the port did not open

    // unit 1 to 8, mode 0 to 5 in button order; the engine has loaded its configuration.
    UnitCheck(TerminalEngine& engine, int unit, int mode, QObject* parent = nullptr);

    // Opens the port and writes the frame; finished() follows, at once when the port fails.
    void start();
    // What a person reads: the unit and its port, the frame, the answer and the verdict.
    QString report() const { return m_report; }

signals:
    void finished(int exitCode);

private:
    void bytesRead(int row, const QByteArray& bytes);
    void concluded(int unit, DeliveryOutcome outcome);

    TerminalEngine& m_engine;
    int m_unit = 0;
    int m_mode = 0;
    DeliveryWatch m_watch;
    QByteArray m_answer;
    QString m_report;
};
