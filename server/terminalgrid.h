#pragma once

#include <QIcon>
#include <QStringList>
#include <QTableWidget>

// The grid Grid_Mach: row 0 holds the headers, column 0 the row numbers, row i shows slot i.
class TerminalGrid : public QTableWidget
{
    Q_OBJECT
public:
    enum Column
    {
        ROW_NUMBER = 0,
        CONNECTED_AT = 1,
        ADDRESS = 2,
        PORT = 3,
        ALARM_COUNT = 4,
        COLUMN_COUNT = 5
    };

    explicit TerminalGrid(QWidget* parent = nullptr);

    // Svr_Num + 1 rows, the headers, the column widths and the row numbers 1 to Svr_Num.
    void Grid_Mach_Format(int svrNum);

    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);

    // An accepted terminal: columns 1 to 3, and the row becomes current and selected.
    void showConnection(int row, const QString& time, const QString& address, const QString& port);
    // A freed slot: columns 1 to 4 emptied, the row number stays.
    void clearConnection(int row);
    void showAlarmCount(int row, const QString& count);
    // The terminal of a row is linked over TLS with this certificate: the address cell says so
    // in its accessible name and tip, and is marked; its text stays the bare address.
    void showSecurity(int row, const QString& certificateName);
    // The terminal's name and its units' places, as the row's accessible description.
    void showNames(int row, const QString& description);
    // Marks the row of a terminal with these faults (its lost units, its unacknowledged
    // alerts) by a sign beside its alarm count, said to a screen reader and in the tip; no
    // faults: unmarked. The cell's text stays the count.
    void showAlertMark(int row, const QStringList& faults);
    bool alertMarked(int row) const;
    // The sign a marked row shows, a shape that needs no colour.
    static QIcon AlertSign();

signals:
    // The operator clicked the grid: the clicked cell's row, or the selected row for a click
    // beside the cells; or pressed Space or Return on the current row.
    void Click(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The keyboard's cursor is the highlighted row, wherever it moves.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void highlightCurrentRow();
    // The cell's name for a screen reader: its column, its text, its faults.
    void nameCell(QTableWidgetItem* cell, int column);
};
