/*
 * Builds the controls for choosing a network adapter and seeing its addresses, and keeps the
 * program, log and adapter source it is given. The panel is a plain QObject, so the controls are
 * children of the parent widget and not of the panel; that widget owns both. Both listing methods
 * have empty bodies, so neither the log nor the source is used.
 */
#include "adapterpanel.h"

#include "activitylog.h"
#include "adaptersource.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Placeholder until the panel's behaviour lands: the controls exist, listing does nothing.
AdapterPanel::AdapterPanel(Program program, ActivityLog& log, AdapterSource& source,
                           QWidget* parent)
    : QObject(parent), m_program(program), m_log(log), m_source(source),
      m_select(new QComboBox(parent)), m_ip(new QLineEdit(parent)), m_subnet(new QLineEdit(parent)),
      m_gateway(new QLineEdit(parent)),
      m_refresh(new QPushButton(QStringLiteral("网卡刷新"), parent)),
      m_selectLabel(new QLabel(QStringLiteral("网卡信息"), parent)),
      m_ipLabel(new QLabel(QStringLiteral(" IP 地址"), parent)),
      m_subnetLabel(new QLabel(QStringLiteral("子网掩码"), parent)),
      m_gatewayLabel(new QLabel(program == Program::Terminal ? QStringLiteral("网关")
                                                             : QStringLiteral("  网 关 "),
                                parent))
{
    // Object names let findChild and style sheets reach these controls; the labels get none.
    m_select->setObjectName(QStringLiteral("Combo_NIC_Select"));
    m_ip->setObjectName(QStringLiteral("Txt_NIC_IP"));
    m_subnet->setObjectName(QStringLiteral("Txt_NIC_IPSUB"));
    m_gateway->setObjectName(QStringLiteral("Txt_NIC_Wingate"));
    m_refresh->setObjectName(QStringLiteral("Cmd_NIC_Fresh"));
}

AdapterPanel::~AdapterPanel() = default;

void AdapterPanel::setMainActionButton(QPushButton* button)
{
    // Only the pointer is kept; ownership of the button does not change.
    m_mainAction = button;
}

void AdapterPanel::ListAdapters(bool) {}

void AdapterPanel::ShowSelectedAdapter() {}
