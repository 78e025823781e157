#pragma once

#include "linkconstants.h"

#include <QObject>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;
class SerialPortManager;

// The eight alarm rows' controls in the panel "串口设置", mirroring the rows engine: the
// operator's ticks and texts go to it, its state comes back into the controls.
class SerialRowsView : public QObject
{
    Q_OBJECT
public:
    static constexpr int ROW_COUNT = ALARM_UNIT_COUNT; // one row per alarm unit

    SerialRowsView(QWidget* panel, SerialPortManager& engine, QObject* parent = nullptr);

    SerialPortManager& engine() const { return m_engine; }
    // The link locks the row controls (the status marks are not controls).
    void setLocked(bool locked);
    // The test panel covers the rows: their panel is hidden so that neither Tab nor a screen
    // reader reaches controls the eye cannot see.
    void setCovered(bool covered);
    bool isMarkGreen(int row) const;

    QCheckBox* Chk_Com_Sel(int row) const { return m_chkComSel.at(size_t(row)); }
    QComboBox* Comb_Com_Num(int row) const { return m_combComNum.at(size_t(row)); }
    QComboBox* Comb_Com_Bps(int row) const { return m_combComBps.at(size_t(row)); }
    QLabel* Lab_Com_Sta(int row) const { return m_labComSta.at(size_t(row)); }
    QCheckBox* Opt_Com_Sel(int row) const { return m_optComSel.at(size_t(row)); }

signals:
    // A test box was clicked into its ticked state: the serial test mode starts on this row.
    void testRequested(int row);

private:
    void buildRows(QWidget* panel);
    void showRow(int row);

    SerialPortManager& m_engine;
    std::array<QCheckBox*, ROW_COUNT> m_chkComSel{};
    std::array<QComboBox*, ROW_COUNT> m_combComNum{};
    std::array<QComboBox*, ROW_COUNT> m_combComBps{};
    std::array<QLabel*, ROW_COUNT> m_labComSta{};
    std::array<QCheckBox*, ROW_COUNT> m_optComSel{};
};
