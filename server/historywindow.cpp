#include "historywindow.h"

#include "accessibility.h"
#include "labelledcombobox.h"
#include "server/historycsv.h"
#include "server/historystore.h"
#include "server/servertexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int COLUMNS = int(std::size(ServerTexts::HISTORY_HEADERS));
const QSize START_SIZE(900, 520);
const QString EDIT_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    if (auto* list = qobject_cast<LabelledComboBox*>(buddy))
        list->setAccessibleLabel(text);
    else
        buddy->setAccessibleName(text);
    return label;
}
} // namespace

HistoryWindow::HistoryWindow(HistoryStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window), m_store(store)
{
    setObjectName(QStringLiteral("frm_history"));
    setWindowTitle(ServerTexts::HISTORY_TITLE);
    resize(START_SIZE);

    const QDateTime now = QDateTime::currentDateTime();
    m_useSince = new QCheckBox(ServerTexts::HISTORY_SINCE, this);
    m_useSince->setObjectName(QStringLiteral("Chk_History_Since"));
    m_since = new QDateTimeEdit(now.addDays(-1), this);
    m_since->setObjectName(QStringLiteral("Dte_History_Since"));
    m_since->setAccessibleName(ServerTexts::HISTORY_SINCE);
    m_useUntil = new QCheckBox(ServerTexts::HISTORY_UNTIL, this);
    m_useUntil->setObjectName(QStringLiteral("Chk_History_Until"));
    m_until = new QDateTimeEdit(now, this);
    m_until->setObjectName(QStringLiteral("Dte_History_Until"));
    m_until->setAccessibleName(ServerTexts::HISTORY_UNTIL);
    for (QDateTimeEdit* edit : {m_since, m_until}) {
        // The field inside takes the focus: it carries the name too.
        if (auto* field = edit->findChild<QLineEdit*>())
            field->setAccessibleName(edit->accessibleName());
        edit->setDisplayFormat(EDIT_FORMAT);
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    connect(m_useSince, &QCheckBox::toggled, m_since, &QWidget::setEnabled);
    connect(m_useUntil, &QCheckBox::toggled, m_until, &QWidget::setEnabled);

    m_terminal = new QLineEdit(this);
    m_terminal->setObjectName(QStringLiteral("Txt_History_Terminal"));
    m_terminal->setPlaceholderText(ServerTexts::HISTORY_ANY);
    m_unit = new LabelledComboBox(this);
    m_unit->setObjectName(QStringLiteral("Comb_History_Unit"));
    m_unit->addItem(ServerTexts::HISTORY_ANY, 0);
    for (int unit = 1; unit <= 8; ++unit)
        m_unit->addItem(QString::number(unit), unit);
    m_outcome = new LabelledComboBox(this);
    m_outcome->setObjectName(QStringLiteral("Comb_History_Outcome"));
    m_outcome->addItem(ServerTexts::HISTORY_ANY, QString());
    for (const QString& code :
         {HistoryOutcome::CONFIRMED, HistoryOutcome::NO_ANSWER, HistoryOutcome::WRONG_ANSWER,
          HistoryOutcome::NOT_WRITTEN, HistoryOutcome::UNCONFIRMED, HistoryOutcome::PENDING})
        m_outcome->addItem(ServerTexts::HistoryOutcomeText(code), code);

    m_search = new QPushButton(ServerTexts::HISTORY_SEARCH, this);
    m_search->setObjectName(QStringLiteral("Cmd_History_Search"));
    m_search->setDefault(true);
    m_newer = new QPushButton(ServerTexts::HISTORY_NEWER, this);
    m_newer->setObjectName(QStringLiteral("Cmd_History_Newer"));
    m_older = new QPushButton(ServerTexts::HISTORY_OLDER, this);
    m_older->setObjectName(QStringLiteral("Cmd_History_Older"));
    m_export = new QPushButton(ServerTexts::HISTORY_EXPORT, this);
    m_export->setObjectName(QStringLiteral("Cmd_History_Export"));

    m_table = new QTableWidget(0, COLUMNS, this);
    m_table->setObjectName(QStringLiteral("Grid_History"));
    m_table->setAccessibleName(ServerTexts::HISTORY_TABLE_NAME);
    QStringList headers;
    for (const QString& header : ServerTexts::HISTORY_HEADERS)
        headers << header;
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setTabKeyNavigation(false); // Tab leaves the table, arrows move in it
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Lab_History_Status"));

    auto* filters = new QGridLayout;
    filters->addWidget(m_useSince, 0, 0);
    filters->addWidget(m_since, 0, 1);
    filters->addWidget(m_useUntil, 0, 2);
    filters->addWidget(m_until, 0, 3);
    filters->addWidget(BuddyLabel(ServerTexts::HISTORY_TERMINAL, m_terminal, this), 1, 0);
    filters->addWidget(m_terminal, 1, 1);
    filters->addWidget(BuddyLabel(ServerTexts::HISTORY_UNIT, m_unit, this), 1, 2);
    filters->addWidget(m_unit, 1, 3);
    filters->addWidget(BuddyLabel(ServerTexts::HISTORY_OUTCOME, m_outcome, this), 1, 4);
    filters->addWidget(m_outcome, 1, 5);
    filters->addWidget(m_search, 1, 6);
    auto* paging = new QHBoxLayout;
    paging->addWidget(m_status, 1);
    paging->addWidget(m_newer);
    paging->addWidget(m_older);
    paging->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addLayout(paging);
    setTabOrder(m_search, m_table);

    connect(m_search, &QPushButton::clicked, this, &HistoryWindow::search);
    connect(m_terminal, &QLineEdit::returnPressed, this, &HistoryWindow::search);
    connect(m_older, &QPushButton::clicked, this, &HistoryWindow::showOlder);
    connect(m_newer, &QPushButton::clicked, this, &HistoryWindow::showNewer);
    connect(m_export, &QPushButton::clicked, this, &HistoryWindow::cmdHistoryExportClick);
    // Paging from the keyboard wherever the focus is; Escape closes, as a dialog would.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this), &QShortcut::activated,
            this, &HistoryWindow::showOlder);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this), &QShortcut::activated,
            this, &HistoryWindow::showNewer);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    m_chooser = [this] {
        return QFileDialog::getSaveFileName(this, ServerTexts::HISTORY_EXPORT,
                                            QStringLiteral("history.csv"),
                                            ServerTexts::HISTORY_EXPORT_FILTER);
    };
}

HistoryFilter HistoryWindow::filter() const
{
    HistoryFilter filter;
    if (m_useSince->isChecked())
        filter.since = m_since->dateTime();
    if (m_useUntil->isChecked())
        filter.until = m_until->dateTime();
    filter.terminal = m_terminal->text().trimmed();
    filter.unit = m_unit->currentData().toInt();
    filter.outcome = m_outcome->currentData().toString();
    return filter;
}

void HistoryWindow::search()
{
    m_pages.clear();
    showPage(filter());
}

void HistoryWindow::showOlder()
{
    if (m_pages.isEmpty() || m_rows.size() < m_pages.last().limit)
        return;
    HistoryFilter next = m_pages.last();
    next.beforeSent = m_rows.last().sent.toMSecsSinceEpoch();
    next.beforeId = m_rows.last().id;
    showPage(next);
}

void HistoryWindow::showNewer()
{
    if (m_pages.size() < 2)
        return;
    m_pages.removeLast();
    const HistoryFilter previous = m_pages.takeLast();
    showPage(previous);
}

void HistoryWindow::showPage(const HistoryFilter& filter)
{
    QString error;
    m_rows = m_store.commands(filter, &error);
    m_pages.append(filter);
    m_table->setRowCount(0);
    m_table->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        const QStringList fields = HistoryCsv::Fields(m_rows[row]);
        for (int column = 0; column < COLUMNS; ++column) {
            auto* item = new QTableWidgetItem(fields[column]);
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_newer->setEnabled(m_pages.size() > 1);
    m_older->setEnabled(m_rows.size() >= filter.limit);
    ShowStatusLine(m_status, error.isEmpty() ? ServerTexts::HistoryPageText(int(m_pages.size()),
                                                                            int(m_rows.size()))
                                             : ServerTexts::HistoryUnavailableText(error));
}

bool HistoryWindow::exportCsv(const QString& path)
{
    QSaveFile file(path);
    QString error;
    qint64 rows = -1;
    if (!file.open(QIODevice::WriteOnly))
        error = file.errorString();
    else if ((rows = HistoryCsv::Write(m_store, filter(), true, file, &error)) >= 0 &&
             !file.commit())
        error = file.errorString();
    if (!error.isEmpty()) {
        ShowStatusLine(m_status, ServerTexts::HistoryExportFailedText(path, error));
        return false;
    }
    ShowStatusLine(m_status, ServerTexts::HistoryExportedText(rows, path));
    return true;
}

void HistoryWindow::cmdHistoryExportClick()
{
    const QString path = m_chooser ? m_chooser() : QString();
    if (!path.isEmpty())
        exportCsv(path);
}
