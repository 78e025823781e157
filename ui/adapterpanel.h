#pragma once

#include "logcategories.h"
#include "logreporter.h"
#include "program.h"

#include <QObject>
#include <QRect>
#include <memory>

class ActivityLog;
class AdapterConnection;
class AdapterSource;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The network adapter panel: lists the IP-enabled adapters and shows the chosen one's values.
// It makes its controls as children of parent; the window says where they stand.
class AdapterPanel : public QObject
{
    Q_OBJECT
public:
    // Where each control stands in the parent: each window has its own layout.
    struct Places
    {
        QRect selectLabel;
        QRect selectList;
        QRect ipLabel;
        QRect ipField;
        QRect subnetLabel;
        QRect subnetField;
        QRect gatewayLabel;
        QRect gatewayField;
        QRect refreshButton;
    };

    AdapterPanel(Program program, ActivityLog& log, AdapterSource& source, QWidget* parent);
    ~AdapterPanel() override;

    void place(const Places& places);

    // The button that a listing enables or disables (Cmd_NIC_Connect or Cmd_NIC_Listen).
    void setMainActionButton(QPushButton* button);

    void ListAdapters(bool refresh);
    void ShowSelectedAdapter();

    QComboBox* Combo_NIC_Select() const { return m_select; }
    QLineEdit* Txt_NIC_IP() const { return m_ip; }
    QLineEdit* Txt_NIC_IPSUB() const { return m_subnet; }
    QLineEdit* Txt_NIC_Wingate() const { return m_gateway; }
    QPushButton* Cmd_NIC_Fresh() const { return m_refresh; }
    // Captions beside the list and the fields: "网卡信息", " IP 地址", "子网掩码", gateway.
    QLabel* selectLabel() const { return m_selectLabel; }
    QLabel* ipLabel() const { return m_ipLabel; }
    QLabel* subnetLabel() const { return m_subnetLabel; }
    QLabel* gatewayLabel() const { return m_gatewayLabel; }

private:
    void Combo_NIC_Select_Click();
    void Cmd_NIC_Fresh_Click();
    Program m_program;
    ActivityLog& m_log;
    // Lines for the pane, which also go to the lasting log.
    LogReporter m_reporter{lcAdapters};
    AdapterSource& m_source;
    std::unique_ptr<AdapterConnection> m_connection;
    QPushButton* m_mainAction = nullptr;
    QComboBox* m_select = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_subnet = nullptr;
    QLineEdit* m_gateway = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_selectLabel = nullptr;
    QLabel* m_ipLabel = nullptr;
    QLabel* m_subnetLabel = nullptr;
    QLabel* m_gatewayLabel = nullptr;
};
