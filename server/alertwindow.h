#pragma once

#include "server/alertlist.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// The window 告警: the server's active alerts, newest news on its status line, acknowledged
// one at a time or all at once by mouse and keyboard. It mirrors its AlertList and comes up by
// itself, without taking the keyboard, on every new unacknowledged alert.
class AlertWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column
    {
        TIME = 0,
        TERMINAL = 1,
        UNIT = 2,
        STATE = 3,
        ACKNOWLEDGED = 4,
        COLUMN_COUNT = 5
    };

    explicit AlertWindow(AlertList& alerts, QWidget* parent = nullptr);

    // The operator asked for it (tray menu, shortcut): shown, raised and given the keyboard.
    void open();
    // A new unacknowledged alert: shown and raised without taking the keyboard, marked as
    // asking for attention, and the alert said to a screen reader.
    void showAlert(const AlertList::Alert& alert);
    // The alert of the current row; all of them.
    void acknowledgeCurrent();
    void acknowledgeAll();

    QTreeWidget* list() const { return m_list; }
    QPushButton* acknowledgeButton() const { return m_acknowledge; }
    QPushButton* acknowledgeAllButton() const { return m_acknowledgeAll; }
    QLabel* statusLine() const { return m_status; }
    // The alert a row shows.
    quint64 alertId(int row) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyFont();
    void onAcknowledged(const AlertList::Alert& alert);
    // The status line's new text, told to a screen reader as a change of its name.
    void announce(const QString& text);

    AlertList& m_alerts;
    QLabel* m_status = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_acknowledge = nullptr;
    QPushButton* m_acknowledgeAll = nullptr;
    bool m_acknowledgingAll = false;
};
