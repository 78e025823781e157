#include "alertwindow.h"

#include "regionaldatetime.h"
#include "server/servertexts.h"
#include "servershortcuts.h"
#include "songfont.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>

namespace {
constexpr int ID_ROLE = Qt::UserRole;
constexpr int VISIBLE_ROWS = 8; // rows the list shows before it scrolls
const QColor ACTIVE_COLOUR(176, 0, 0);
const char* const NEWS_PROPERTY = "quillonAlertNews";

// The news line is an alert to a screen reader: its name is its text.
class NewsAccessible : public QAccessibleWidget
{
public:
    explicit NewsAccessible(QLabel* line) : QAccessibleWidget(line, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* NewsFactory(const QString& className, QObject* object)
{
    auto* line = qobject_cast<QLabel*>(object);
    if (className == QLatin1String("QLabel") && line && line->property(NEWS_PROPERTY).toBool())
        return new NewsAccessible(line);
    return nullptr;
}

QString StateText(const AlertList::Alert& alert)
{
    return ServerTexts::AlertStateText(alert.active(), alert.state);
}
} // namespace

AlertWindow::AlertWindow(AlertList& alerts, QWidget* parent) : QWidget(parent), m_alerts(alerts)
{
    setObjectName(QStringLiteral("frm_alerts"));
    setWindowFlag(Qt::Window);
    setWindowTitle(ServerTexts::ALERT_WINDOW_TITLE);
    // Shown by an alert, it stays out of the operator's typing in another window.
    setAttribute(Qt::WA_ShowWithoutActivating);

    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&NewsFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Lab_Alert_News"));
    m_status->setProperty(NEWS_PROPERTY, true);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("Lst_Alerts"));
    m_list->setAccessibleName(ServerTexts::ALERT_LIST_NAME);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(COLUMN_COUNT);
    QStringList headers;
    for (const QString& caption : ServerTexts::ALERT_COLUMNS)
        headers << caption;
    m_list->setHeaderLabels(headers);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(STATE, QHeaderView::Stretch);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] {
        const int row = m_list->currentIndex().row();
        const auto alert = m_alerts.alert(alertId(row));
        m_acknowledge->setEnabled(alert && !alert->acknowledged);
    });

    m_acknowledge = new QPushButton(ServerTexts::ALERT_ACKNOWLEDGE_BUTTON, this);
    m_acknowledge->setObjectName(QStringLiteral("Cmd_Alert_Ack"));
    m_acknowledgeAll = new QPushButton(ServerTexts::ALERT_ACKNOWLEDGE_ALL_BUTTON, this);
    m_acknowledgeAll->setObjectName(QStringLiteral("Cmd_Alert_Ack_All"));
    connect(m_acknowledge, &QPushButton::clicked, this, &AlertWindow::acknowledgeCurrent);
    connect(m_acknowledgeAll, &QPushButton::clicked, this, &AlertWindow::acknowledgeAll);
    connect(new QShortcut(ServerShortcuts::ACKNOWLEDGE, this), &QShortcut::activated, this,
            &AlertWindow::acknowledgeCurrent);
    connect(new QShortcut(ServerShortcuts::ACKNOWLEDGE_ALL, this), &QShortcut::activated, this,
            &AlertWindow::acknowledgeAll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_acknowledge);
    buttons->addWidget(m_acknowledgeAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    setTabOrder(m_list, m_acknowledge);
    setTabOrder(m_acknowledge, m_acknowledgeAll);

    connect(&m_alerts, &AlertList::changed, this, &AlertWindow::refresh);
    connect(&m_alerts, &AlertList::acknowledged, this, &AlertWindow::onAcknowledged);
    m_status->setText(ServerTexts::ALERT_NONE);
    applyFont();
    refresh();
}

void AlertWindow::applyFont()
{
    // A window of its own layout: it follows the desktop's font size, in the Chinese face.
    setFont(SongFont(QApplication::font().pointSizeF()));
    const QFontMetrics metrics(font());
    const int rows = (VISIBLE_ROWS + 1) * (metrics.height() + 4);
    m_list->setMinimumHeight(rows);
    m_list->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral(
        "2027-01-03 08:00:00  255.255.255.255  报警器8  ○ 已恢复：串口被占用  未确认")));
    // Room for the caption with its mnemonic mark, whatever the style's own margins.
    for (QPushButton* button : {m_acknowledge, m_acknowledgeAll})
        button->setMinimumWidth(metrics.horizontalAdvance(button->text()) + 2 * metrics.height());
    adjustSize();
}

void AlertWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ApplicationFontChange)
        applyFont();
    QWidget::changeEvent(event);
}

quint64 AlertWindow::alertId(int row) const
{
    const QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    return item ? item->data(TIME, ID_ROLE).toULongLong() : 0;
}

void AlertWindow::refresh()
{
    const quint64 current = alertId(m_list->currentIndex().row());
    m_list->clear();
    QTreeWidgetItem* again = nullptr;
    for (const AlertList::Alert& alert : m_alerts.alerts()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setData(TIME, ID_ROLE, alert.id);
        item->setText(TIME, RegionalDateTime(alert.raised));
        item->setText(TERMINAL,
                      alert.terminal.isEmpty() ? ServerTexts::ALERT_THIS_SERVER : alert.terminal);
        item->setText(UNIT, alert.unit);
        item->setText(STATE, StateText(alert));
        item->setText(ACKNOWLEDGED, alert.acknowledged ? ServerTexts::ALERT_ACKNOWLEDGED
                                                       : ServerTexts::ALERT_UNACKNOWLEDGED);
        if (!alert.detail.isEmpty())
            item->setToolTip(STATE, alert.detail);
        // Never colour alone: the unacknowledged ones are bold and say so, the active ones
        // carry their mark.
        QFont rowFont = m_list->font();
        rowFont.setBold(!alert.acknowledged);
        for (int column = 0; column < COLUMN_COUNT; ++column) {
            item->setFont(column, rowFont);
            if (alert.active())
                item->setForeground(column, ACTIVE_COLOUR);
        }
        if (alert.id == current)
            again = item;
    }
    if (!again)
        again = m_list->topLevelItem(0);
    if (again)
        m_list->setCurrentItem(again);
    const auto alert = m_alerts.alert(alertId(m_list->currentIndex().row()));
    m_acknowledge->setEnabled(alert && !alert->acknowledged);
    m_acknowledgeAll->setEnabled(m_alerts.unacknowledgedCount() > 0);
}

void AlertWindow::announce(const QString& text)
{
    if (m_status->text() == text)
        return;
    m_status->setText(text);
    QAccessibleEvent changed(m_status, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void AlertWindow::open()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    m_list->setFocus();
}

void AlertWindow::showAlert(const AlertList::Alert& alert)
{
    const QString news = ServerTexts::AlertNewLine(AlertList::Describe(alert));
    announce(news);
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (alertId(row) == alert.id)
            m_list->setCurrentItem(m_list->topLevelItem(row));
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    // The urgency hint: the window manager marks it, and its taskbar entry, until looked at.
    QApplication::alert(this);
    QAccessibleEvent said(m_status, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
}

void AlertWindow::acknowledgeCurrent()
{
    m_alerts.acknowledge(alertId(m_list->currentIndex().row()));
}

void AlertWindow::acknowledgeAll()
{
    m_acknowledgingAll = true;
    const int count = m_alerts.acknowledgeAll();
    m_acknowledgingAll = false;
    if (count > 0)
        announce(ServerTexts::AlertAllAcknowledgedLine(count));
}

void AlertWindow::onAcknowledged(const AlertList::Alert& alert)
{
    if (!m_acknowledgingAll)
        announce(ServerTexts::AlertAcknowledgedLine(AlertList::Describe(alert)));
}

void AlertWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}
