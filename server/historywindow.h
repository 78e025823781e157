#pragma once

#include "server/historyrecords.h"

#include <QList>
#include <QWidget>
#include <functional>

class HistoryStore;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The 历史记录 window: the history's commands newest first, a page at a time, filtered by time
// range, terminal, unit and outcome, and exported as CSV. Paging goes by key, so that a page of
// a million-row store comes as fast as the first.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryWindow(HistoryStore& store, QWidget* parent = nullptr);

    // The first page for the filters as they stand.
    void search();
    void showOlder();
    void showNewer();
    // Every command the filters match into path; false with the cause shown.
    bool exportCsv(const QString& path);
    // Asks for the file to export to; empty: cancelled. For tests, a chooser without a dialog.
    void setExportPathChooser(std::function<QString()> chooser) { m_chooser = std::move(chooser); }

    HistoryFilter filter() const;
    QTableWidget* Grid_History() const { return m_table; }
    QCheckBox* Chk_History_Since() const { return m_useSince; }
    QDateTimeEdit* Dte_History_Since() const { return m_since; }
    QCheckBox* Chk_History_Until() const { return m_useUntil; }
    QDateTimeEdit* Dte_History_Until() const { return m_until; }
    QLineEdit* Txt_History_Terminal() const { return m_terminal; }
    QComboBox* Comb_History_Unit() const { return m_unit; }
    QComboBox* Comb_History_Outcome() const { return m_outcome; }
    QPushButton* Cmd_History_Older() const { return m_older; }
    QPushButton* Cmd_History_Newer() const { return m_newer; }
    QPushButton* Cmd_History_Export() const { return m_export; }
    QLabel* Lab_History_Status() const { return m_status; }

private:
    void showPage(const HistoryFilter& filter);
    void Cmd_History_Export_Click();

    HistoryStore& m_store;
    QCheckBox* m_useSince = nullptr;
    QDateTimeEdit* m_since = nullptr;
    QCheckBox* m_useUntil = nullptr;
    QDateTimeEdit* m_until = nullptr;
    QLineEdit* m_terminal = nullptr;
    QComboBox* m_unit = nullptr;
    QComboBox* m_outcome = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_newer = nullptr;
    QPushButton* m_older = nullptr;
    QPushButton* m_export = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    // The key of each page shown so far, to go back; the last is the page on screen.
    QList<HistoryFilter> m_pages;
    QList<HistoryCommand> m_rows;
    std::function<QString()> m_chooser;
};
