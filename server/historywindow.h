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
    QTableWidget* gridHistory() const { return m_table; }
    QCheckBox* chkHistorySince() const { return m_useSince; }
    QDateTimeEdit* dteHistorySince() const { return m_since; }
    QCheckBox* chkHistoryUntil() const { return m_useUntil; }
    QDateTimeEdit* dteHistoryUntil() const { return m_until; }
    QLineEdit* txtHistoryTerminal() const { return m_terminal; }
    QComboBox* combHistoryUnit() const { return m_unit; }
    QComboBox* combHistoryOutcome() const { return m_outcome; }
    QPushButton* cmdHistoryOlder() const { return m_older; }
    QPushButton* cmdHistoryNewer() const { return m_newer; }
    QPushButton* cmdHistoryExport() const { return m_export; }
    QLabel* labHistoryStatus() const { return m_status; }

private:
    void showPage(const HistoryFilter& filter);
    void cmdHistoryExportClick();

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
