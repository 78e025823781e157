#include "serialrowsview.h"

#include "accessibility.h"
#include "labelledcombobox.h"
#include "terminal/serialportmanager.h"
#include "terminal/terminaltexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QWidget>

using namespace TerminalTexts;

namespace {
const QColor MARK_RED(255, 0, 0);
const QColor MARK_GREEN(0, 255, 0);

// Positions inside the panel, in pixels; the panel's first 23 pixels are its caption band.
constexpr int HEAD_Y = 32;
constexpr int HEAD_HEIGHT = 17;
constexpr int ROW_Y = 56;     // top of row 0
// Row 3, for example, starts at 56 + 3 * 29 = 143.
constexpr int ROW_PITCH = 29; // row i stands at ROW_Y + i * ROW_PITCH
constexpr int ROW_HEIGHT = 21;
constexpr int CHK_X = 16;
constexpr int CHK_WIDTH = 112;
constexpr int NUM_X = 128;
constexpr int NUM_WIDTH = 56;
constexpr int BPS_X = 192;
constexpr int BPS_WIDTH = 72;
constexpr int STA_X = 280;
constexpr int STA_SIZE = 13;
constexpr int OPT_X = 321;
constexpr int OPT_WIDTH = 17;
constexpr int HEAD_PORT_X = 16;
constexpr int HEAD_PORT_WIDTH = 168;
constexpr int HEAD_STATE_X = 268;
constexpr int HEAD_STATE_WIDTH = 37;
constexpr int HEAD_TEST_X = 305;
constexpr int HEAD_TEST_WIDTH = 49;

QString Indexed(const QString& name, int row)
{
    return name + QLatin1Char('_') + QString::number(row);
}

QComboBox* MakeList(QWidget* panel, const QString& name, const QStringList& entries,
                    const QString& accessibleName)
{
    auto* box = new LabelledComboBox(panel);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(entries);
    box->setAccessibleLabel(accessibleName);
    return box;
}

// The list shows its own entry picked; a value outside it is shown all the same.
void ShowText(QComboBox* box, const QString& text)
{
    if (box->currentText() == text)
        return;
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
    box->setEditText(text);
}
} // namespace

SerialRowsView::SerialRowsView(QWidget* panel, SerialPortManager& engine, QObject* parent)
    : QObject(parent), m_engine(engine)
{
    buildRows(panel);
    // Connected once the rows are built, because showRow() uses the stored widget pointers and
    // they are null before that.
    connect(&m_engine, &SerialPortManager::rowChanged, this, &SerialRowsView::showRow);
}

void SerialRowsView::buildRows(QWidget* panel)
{
    const auto heading = [panel](const QString& text, int x, int width) {
        auto* label = new QLabel(text, panel);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(x, HEAD_Y, width, HEAD_HEIGHT);
    };
    heading(HEAD_PORT, HEAD_PORT_X, HEAD_PORT_WIDTH);
    heading(HEAD_RATE, BPS_X, BPS_WIDTH);
    heading(HEAD_STATE, HEAD_STATE_X, HEAD_STATE_WIDTH);
    heading(HEAD_TEST, HEAD_TEST_X, HEAD_TEST_WIDTH);

    for (int row = 0; row < ROW_COUNT; ++row) {
        const int y = ROW_Y + row * ROW_PITCH;
        const size_t i = size_t(row);

        auto* chk = new QCheckBox(RowCaption(row + 1), panel);
        chk->setObjectName(Indexed(QStringLiteral("Chk_Com_Sel"), row));
        chk->setGeometry(CHK_X, y, CHK_WIDTH, ROW_HEIGHT);
        // Toggled, not clicked: a key or an assistive technology's toggle counts as the click.
        connect(chk, &QCheckBox::toggled, this,
                [this, row](bool ticked) { m_engine.Chk_Com_Sel_Click(row, ticked); });
        m_chkComSel[i] = chk;

        auto* num = MakeList(panel, Indexed(QStringLiteral("Comb_Com_Num"), row), PORT_ENTRIES,
                             RowPortListName(row + 1));
        num->setGeometry(NUM_X, y, NUM_WIDTH, ROW_HEIGHT);
        connect(num, &QComboBox::editTextChanged, this,
                [this, row](const QString& text) { m_engine.setPortText(row, text); });
        m_combComNum[i] = num;

        auto* bps = MakeList(panel, Indexed(QStringLiteral("Comb_Com_Bps"), row), RATE_ENTRIES,
                             RowRateListName(row + 1));
        bps->setGeometry(BPS_X, y, BPS_WIDTH, ROW_HEIGHT);
        connect(bps, &QComboBox::editTextChanged, this,
                [this, row](const QString& text) { m_engine.setRateText(row, text); });
        m_combComBps[i] = bps;

        auto* sta = new QLabel(panel);
        sta->setObjectName(Indexed(QStringLiteral("Lab_Com_Sta"), row));
        sta->setAutoFillBackground(true);
        sta->setGeometry(STA_X, y + (ROW_HEIGHT - STA_SIZE) / 2, STA_SIZE, STA_SIZE);
        m_labComSta[i] = sta;

        auto* opt = new QCheckBox(panel);
        opt->setObjectName(Indexed(QStringLiteral("Opt_Com_Sel"), row));
        opt->setGeometry(OPT_X, y, OPT_WIDTH, ROW_HEIGHT);
        opt->setAccessibleName(RowTestName(row + 1));
        connect(opt, &QCheckBox::toggled, this, [this, row](bool ticked) {
            if (ticked)
                emit testRequested(row);
        });
        m_optComSel[i] = opt;

        showRow(row);
    }
}

void SerialRowsView::showRow(int row)
{
    if (!SerialPortManager::validRow(row))
        return;
    const size_t i = size_t(row);
    const SerialPortManager::Row& r = m_engine.row(row);
    {
        // The engine's own state coming back is no tick of the operator.
        const QSignalBlocker chkBlocker(m_chkComSel[i]);
        m_chkComSel[i]->setChecked(r.ticked);
    }
    {
        // The engine's own texts coming back are no edits of the operator.
        const QSignalBlocker numBlocker(m_combComNum[i]);
        const QSignalBlocker bpsBlocker(m_combComBps[i]);
        ShowText(m_combComNum[i], r.portText);
        ShowText(m_combComBps[i], r.rateText);
    }
    m_combComNum[i]->setVisible(r.shown);
    m_combComBps[i]->setVisible(r.shown);
    m_optComSel[i]->setVisible(r.shown);
    m_labComSta[i]->setVisible(r.shown);
    QPalette palette = m_labComSta[i]->palette();
    const QColor colour = r.green ? MARK_GREEN : MARK_RED;
    if (palette.color(QPalette::Window) != colour) {
        palette.setColor(QPalette::Window, colour);
        m_labComSta[i]->setPalette(palette);
        SetAccessibleStatus(m_labComSta[i], RowMarkName(row + 1, r.green));
    }
}

// The marks are left out, since they show a state and take no input.
void SerialRowsView::setLocked(bool locked)
{
    for (size_t i = 0; i < size_t(ROW_COUNT); ++i) {
        m_chkComSel[i]->setEnabled(!locked);
        m_combComNum[i]->setEnabled(!locked);
        m_combComBps[i]->setEnabled(!locked);
        m_optComSel[i]->setEnabled(!locked);
    }
}

void SerialRowsView::setCovered(bool covered)
{
    // The rows share one parent, so the first check box leads to the whole panel. Hiding the panel
    // leaves each control's own visibility as it was, and it returns with the panel.
    m_chkComSel[0]->parentWidget()->setVisible(!covered);
}

// Answers from the colour on display, not from the engine's flag; a row out of range counts as not
// green.
bool SerialRowsView::isMarkGreen(int row) const
{
    return SerialPortManager::validRow(row) &&
           m_labComSta[size_t(row)]->palette().color(QPalette::Window) == MARK_GREEN;
}
