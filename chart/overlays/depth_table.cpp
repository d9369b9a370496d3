#include "chart/overlays/depth_table.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Cells hug their text: a table of five rows has to sit below the header lines of the price
// pane of a first start's 500 x 300 window (three panes below it) and leave room for candles.
constexpr int cellPaddingX = 2;
constexpr int cellPaddingY = 1;
const QColor gridColour(0xFF9E9E9E);
const QColor headerColour(0xFFFFE0B2);    // light orange
const QColor rowColour(63, 81, 181, 179); // indigo at 70 % opacity

QFont cellFont()
{
    QFont f;
    f.setPixelSize(12);
    return f;
}

} // namespace

DepthTable::DepthTable(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
    setFont(cellFont());
    measure();
}

const DepthRow &DepthTable::headerRow()
{
    static const DepthRow header{QStringLiteral("KL"), QStringLiteral(" Mua "),
                                 QStringLiteral(" Bán "), QStringLiteral("KL")};
    return header;
}

void DepthTable::setRows(const QList<DepthRow> &rows)
{
    if (rows == mRows)
        return;
    mRows = rows;
    measure();
    update();
}

// One grid line around and between all cells.
void DepthTable::measure()
{
    const QFontMetrics metrics(font());
    mRowHeight = metrics.height() + 2 * cellPaddingY;
    for (size_t c = 0; c < mColumnWidths.size(); ++c) {
        int widest = metrics.horizontalAdvance(headerRow()[c]);
        for (const DepthRow &row : mRows)
            widest = std::max(widest, metrics.horizontalAdvance(row[c]));
        mColumnWidths[c] = widest + 2 * cellPaddingX;
    }
    int width = 1;
    for (int w : mColumnWidths)
        width += w + 1;
    const int height = 1 + int(mRows.size() + 1) * (mRowHeight + 1);
    setFixedSize(width, height);
}

void DepthTable::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    int y = 1;
    const auto drawRow = [&](const DepthRow &row, const QColor &background) {
        int x = 1;
        for (size_t c = 0; c < row.size(); ++c) {
            const QRect cell(x, y, mColumnWidths[c], mRowHeight);
            p.fillRect(cell, background);
            p.setPen(Qt::black);
            p.drawText(cell, Qt::AlignCenter, row[c]);
            x += mColumnWidths[c] + 1;
        }
        y += mRowHeight + 1;
    };
    drawRow(headerRow(), headerColour);
    for (const DepthRow &row : mRows)
        drawRow(row, rowColour);
    p.setPen(gridColour);
    for (int line = 0; line <= int(mRows.size()) + 1; ++line)
        p.drawLine(0, line * (mRowHeight + 1), width() - 1, line * (mRowHeight + 1));
    int x = 0;
    p.drawLine(x, 0, x, height() - 1);
    for (int w : mColumnWidths) {
        x += w + 1;
        p.drawLine(x, 0, x, height() - 1);
    }
}

void DepthTable::mousePressEvent(QMouseEvent *event)
{
    emit dragPressed(mapToParent(event->position()));
}

void DepthTable::mouseMoveEvent(QMouseEvent *event)
{
    // A plain hover belongs to the chart under the table (its crosshair follows the pointer).
    if (event->buttons() == Qt::NoButton) {
        event->ignore();
        return;
    }
    emit dragMoved(mapToParent(event->position()));
}
