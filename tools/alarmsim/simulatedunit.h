#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// One simulated alarm unit: a pseudo-terminal whose slave the link DIR/COMn points at;
// it reports every 9-byte frame that arrives and answers the good ones.
class SimulatedUnit : public QObject
{
    Q_OBJECT
public:
    SimulatedUnit(int port, const QString& directory, bool reply, QObject* parent = nullptr);
    ~SimulatedUnit() override;

    // Opens the pseudo-terminal and makes the link; false with a reason in *error.
    bool open(QString* error);

    QString name() const;       // "COMn"
    QString linkPath() const;   // DIR/COMn
    QString devicePath() const; // the slave, e.g. /dev/pts/5

private:
    void masterActivated();
    void reopenTimeout();
    void gapTimeout();
    void takeFrames();
    void reportLine(const QString& text);
    bool setSlaveRaw(QString* error);
    bool makeLink(QString* error);

    int m_port = 0;
    QString m_directory;
    bool m_reply = true;
    int m_master = -1;
    QString m_device;
    bool m_linked = false;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_reopen; // polls again after the terminal closed the port
    QTimer m_gap;    // ends a partial frame that is not completed in time
    QByteArray m_pending;
};
