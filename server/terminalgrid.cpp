#include "terminalgrid.h"

#include "server/servertexts.h"
#include "serverlayout.h"
#include "songfont.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr const auto& COLUMN_WIDTHS = ServerLayout::GRID_COLUMN_WIDTHS;
constexpr int ROW_HEIGHT = ServerLayout::GRID_ROW_HEIGHT;
static_assert(COLUMN_WIDTHS.size() == TerminalGrid::COLUMN_COUNT);
constexpr int FONT_POINTS = 9;
const QColor FIXED_CELL_COLOUR(192, 192, 192);
const QColor GRID_LINE_COLOUR(224, 224, 224);
constexpr int FAULTS_ROLE = Qt::UserRole + 1; // QStringList: what the row's mark stands for
constexpr int SIGN_PIXELS = 12;
} // namespace

TerminalGrid::TerminalGrid(QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("Grid_Mach"));
    setFont(SongFont(FONT_POINTS));
    // The header row and column are cells of the grid itself, as row 0 and column 0.
    horizontalHeader()->hide();
    // The narrowest column is narrower than a hidden header's least section for larger fonts.
    horizontalHeader()->setMinimumSectionSize(COLUMN_WIDTHS[ROW_NUMBER]);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(ROW_HEIGHT);
    verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setGridStyle(Qt::SolidLine);
    // Tab goes on to the next control; the arrows move inside the grid.
    setTabKeyNavigation(false);
    // Eleven rows fill the grid; the last one may lose a pixel to the frame, never scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Narrow columns: cells clip their text like the grid's own cells do, without padding.
    setTextElideMode(Qt::ElideNone);
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color: %1; } "
                                 "QTableWidget::item { padding: 0px 1px; }")
                      .arg(GRID_LINE_COLOUR.name()));
}

void TerminalGrid::Grid_Mach_Format(int svrNum)
{
    setRowCount(svrNum + 1);
    setColumnCount(COLUMN_COUNT);
    // The hidden headers still reach a screen reader: they carry the grid's own captions.
    QStringList columnCaptions;
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        setColumnWidth(column, COLUMN_WIDTHS[column]);
        setCellText(0, column, ServerTexts::GRID_HEADERS[column]);
        columnCaptions << ServerTexts::GRID_HEADERS[column];
    }
    setHorizontalHeaderLabels(columnCaptions);
    QStringList rowCaptions{ServerTexts::GRID_HEADERS[ROW_NUMBER]};
    for (int row = 1; row <= svrNum; ++row) {
        rowCaptions << QString::number(row);
        setCellText(row, ROW_NUMBER, QString::number(row));
        for (int column = CONNECTED_AT; column < COLUMN_COUNT; ++column)
            setCellText(row, column, QString());
    }
    setVerticalHeaderLabels(rowCaptions);
}

QString TerminalGrid::cellText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TerminalGrid::setCellText(int row, int column, const QString& text)
{
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        if (row == 0 || column == ROW_NUMBER) {
            // Fixed cells: grey, never selected.
            cell->setFlags(Qt::ItemIsEnabled);
            cell->setBackground(FIXED_CELL_COLOUR);
        } else {
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        setItem(row, column, cell);
    }
    cell->setText(text);
    if (row > 0)
        nameCell(cell, column);
}

void TerminalGrid::nameCell(QTableWidgetItem* cell, int column)
{
    // The header cells are ordinary cells: a body cell tells a screen reader its column.
    cell->setData(Qt::AccessibleTextRole,
                  ServerTexts::GridCellName(ServerTexts::GRID_HEADERS[column], cell->text(),
                                            cell->data(FAULTS_ROLE).toStringList()));
}

void TerminalGrid::showAlertMark(int row, const QStringList& faults)
{
    QTableWidgetItem* cell = item(row, ALARM_COUNT);
    if (!cell || cell->data(FAULTS_ROLE).toStringList() == faults)
        return;
    cell->setData(FAULTS_ROLE, faults);
    cell->setData(Qt::DecorationRole, faults.isEmpty() ? QVariant() : QVariant(AlertSign()));
    cell->setToolTip(faults.isEmpty() ? QString() : ServerTexts::GridAlertTip(faults));
    nameCell(cell, ALARM_COUNT);
}

bool TerminalGrid::alertMarked(int row) const
{
    const QTableWidgetItem* cell = item(row, ALARM_COUNT);
    return cell && !cell->data(FAULTS_ROLE).toStringList().isEmpty();
}

QIcon TerminalGrid::AlertSign()
{
    // A warning triangle with its bar and dot: the shape says it in grey as in colour.
    QPixmap sign(SIGN_PIXELS, SIGN_PIXELS);
    sign.fill(Qt::transparent);
    QPainter painter(&sign);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPolygonF triangle{QPointF(6, 0.5), QPointF(11.5, 11.5), QPointF(0.5, 11.5)};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 204, 0));
    painter.drawPolygon(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(5.25, 3.5, 1.5, 4.5));
    painter.drawRect(QRectF(5.25, 9, 1.5, 1.5));
    painter.end();
    return QIcon(sign);
}

void TerminalGrid::showConnection(int row, const QString& time, const QString& address,
                                  const QString& port)
{
    setCellText(row, CONNECTED_AT, time);
    setCellText(row, ADDRESS, address);
    setCellText(row, PORT, port);
    setCurrentCell(row, CONNECTED_AT);
    selectRow(row);
}

void TerminalGrid::clearConnection(int row)
{
    showAlertMark(row, {});
    for (int column = CONNECTED_AT; column < COLUMN_COUNT; ++column)
        setCellText(row, column, QString());
    if (QTableWidgetItem* cell = item(row, ADDRESS)) {
        cell->setToolTip(QString());
        cell->setFont(font());
    }
    showNames(row, QString());
}

void TerminalGrid::showNames(int row, const QString& description)
{
    for (int column = CONNECTED_AT; column < COLUMN_COUNT; ++column)
        if (QTableWidgetItem* cell = item(row, column))
            cell->setData(Qt::AccessibleDescriptionRole, description);
}

void TerminalGrid::showAlarmCount(int row, const QString& count)
{
    setCellText(row, ALARM_COUNT, count);
}

void TerminalGrid::showSecurity(int row, const QString& certificateName)
{
    QTableWidgetItem* cell = item(row, ADDRESS);
    if (!cell)
        return;
    cell->setData(Qt::AccessibleTextRole,
                  ServerTexts::GridSecureCellName(ServerTexts::GRID_HEADERS[ADDRESS], cell->text(),
                                                  certificateName));
    cell->setToolTip(ServerTexts::GridSecurityTip(certificateName));
    QFont marked = cell->font();
    marked.setBold(true);
    cell->setFont(marked);
}

void TerminalGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex cell = indexAt(event->position().toPoint());
    emit Click(cell.isValid() ? cell.row() : currentRow());
}

void TerminalGrid::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (modifiers == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The keyboard's click: the highlighted row is picked by the click's own rules.
        if (currentRow() > 0)
            selectRow(currentRow());
        emit Click(currentRow());
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
    // The move has settled the selection its own way (none, for the row number's cell).
    highlightCurrentRow();
}

void TerminalGrid::highlightCurrentRow()
{
    const int row = currentRow();
    if (row > 0 && !selectionModel()->isRowSelected(row, QModelIndex()))
        selectRow(row);
}

void TerminalGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableWidget::currentChanged(current, previous);
    // The row number column takes no selection: without this only a faint frame would move.
    highlightCurrentRow();
}
