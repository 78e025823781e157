#include "adapterpanel.h"

#include "activitylog.h"
#include "adaptersource.h"
#include "labelledcombobox.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "sharedtexts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
using namespace SharedTexts;

const QColor FIELD_BACKGROUND(224, 224, 224);
const QSize FIELD_SIZE(121, 20);  // pixels, until the window places it
const QSize SELECT_SIZE(257, 20); // pixels, until the window places it

void SetBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, FIELD_BACKGROUND);
    widget->setPalette(palette);
}

QLineEdit* MakeField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setEnabled(false);
    field->setAlignment(Qt::AlignCenter);
    SetBackground(field);
    field->resize(FIELD_SIZE);
    return field;
}

QLabel* MakeLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->adjustSize();
    return label;
}
} // namespace

AdapterPanel::AdapterPanel(Program program, ActivityLog& log, AdapterSource& source,
                           QWidget* parent)
    : QObject(parent), m_program(program), m_log(log), m_source(source),
      m_select(new LabelledComboBox(parent)), m_ip(MakeField(QStringLiteral("Txt_NIC_IP"), parent)),
      m_subnet(MakeField(QStringLiteral("Txt_NIC_IPSUB"), parent)),
      m_gateway(MakeField(QStringLiteral("Txt_NIC_Wingate"), parent)),
      m_refresh(new QPushButton(REFRESH_CAPTION, parent)),
      m_selectLabel(MakeLabel(SELECT_CAPTION, parent)), m_ipLabel(MakeLabel(IP_CAPTION, parent)),
      m_subnetLabel(MakeLabel(SUBNET_CAPTION, parent)),
      m_gatewayLabel(MakeLabel(
          program == Program::Terminal ? TERMINAL_GATEWAY_CAPTION : SERVER_GATEWAY_CAPTION, parent))
{
    connect(&m_reporter, &LogReporter::paneLine, this,
            [this](const QString& line) { m_log.AppendLogLine(line); });
    m_select->setObjectName(QStringLiteral("Combo_NIC_Select"));
    // A closed list paints its face as a button with a lightened gradient; only a style sheet,
    // which takes the frame over too, gives it the flat grey.
    m_select->setStyleSheet(
        QStringLiteral("QComboBox { background-color: %1; border: 1px solid #a0a0a0; "
                       "border-radius: 2px; padding: 1px 3px; }"
                       "QComboBox QAbstractItemView { background-color: %1; }")
            .arg(FIELD_BACKGROUND.name()));
    m_select->resize(SELECT_SIZE);
    // The captions beside the fields name them for a screen reader.
    m_selectLabel->setBuddy(m_select);
    m_ipLabel->setBuddy(m_ip);
    m_subnetLabel->setBuddy(m_subnet);
    m_gatewayLabel->setBuddy(m_gateway);
    m_refresh->setObjectName(QStringLiteral("Cmd_NIC_Fresh"));
    m_refresh->adjustSize();

    connect(m_select, &QComboBox::activated, this, &AdapterPanel::Combo_NIC_Select_Click);
    connect(m_refresh, &QPushButton::clicked, this, &AdapterPanel::Cmd_NIC_Fresh_Click);
}

AdapterPanel::~AdapterPanel() = default;

void AdapterPanel::place(const Places& places)
{
    m_selectLabel->setGeometry(places.selectLabel);
    m_select->setGeometry(places.selectList);
    m_ipLabel->setGeometry(places.ipLabel);
    m_ip->setGeometry(places.ipField);
    m_subnetLabel->setGeometry(places.subnetLabel);
    m_subnet->setGeometry(places.subnetField);
    m_gatewayLabel->setGeometry(places.gatewayLabel);
    m_gateway->setGeometry(places.gatewayField);
    m_refresh->setGeometry(places.refreshButton);
}

void AdapterPanel::setMainActionButton(QPushButton* button)
{
    m_mainAction = button;
}

void AdapterPanel::ListAdapters(bool refresh)
{
    if (refresh && m_program == Program::Terminal)
        m_reporter.report(REFRESH_LINE);
    // Empty already at start-up; cleared every time so that a second start-up listing cannot
    // double the entries.
    m_select->clear();

    m_connection = m_source.open();
    int count = 0;
    if (m_connection) {
        // A failed query counts as a listing that found nothing.
        const auto records = m_connection->listEnabled();
        for (const AdapterRecord& record : records.value_or(QList<AdapterRecord>())) {
            ++count;
            m_select->addItem(record.description);
        }
    }

    if (count == 0) {
        MessageBoxes::show(NO_ADAPTER_TEXT, ApplicationTitle(m_program), MessageBoxes::Icon::None,
                           MessageBoxes::Buttons::Ok);
        if (m_mainAction)
            m_mainAction->setEnabled(false);
        return;
    }

    if (m_mainAction)
        m_mainAction->setEnabled(true);
    m_select->setCurrentIndex(0);
    // Selecting in code raises no activation, so the selection is shown here.
    ShowSelectedAdapter();
}

void AdapterPanel::ShowSelectedAdapter()
{
    const QString text = m_select->currentText();
    if (m_connection) {
        const auto records = m_connection->findByDescription(text.trimmed());
        // With several matches the last one's values stay; with none the fields keep theirs.
        for (const AdapterRecord& record : records.value_or(QList<AdapterRecord>())) {
            m_ip->setText(record.ipAddress);
            m_subnet->setText(record.ipSubnet);
            m_gateway->setText(record.defaultGateway);
        }
    }
    m_reporter.report(AdapterSelectedLine(text));
}

void AdapterPanel::Combo_NIC_Select_Click()
{
    ShowSelectedAdapter();
}

void AdapterPanel::Cmd_NIC_Fresh_Click()
{
    ListAdapters(true);
}
