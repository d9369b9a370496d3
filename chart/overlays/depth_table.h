#pragma once
#include "core/readers/market_depth.h"

#include <QList>
#include <QWidget>

// The market-depth table: a header row ("KL", " Mua ", " Bán ", "KL") and one row per depth
// level, each column as wide as its widest cell. It can be dragged over the chart; positions are
// reported in the parent's coordinates, which do not move with the table.
class DepthTable : public QWidget
{
    Q_OBJECT
public:
    explicit DepthTable(QWidget *parent = nullptr);

    // Shows rows; the table takes the size they need.
    void setRows(const QList<DepthRow> &rows);
    [[nodiscard]] const QList<DepthRow> &rows() const { return mRows; }
    // The texts of the header row.
    [[nodiscard]] static const DepthRow &headerRow();

Q_SIGNALS:
    void dragPressed(QPointF parentPos);
    void dragMoved(QPointF parentPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void measure();

    QList<DepthRow> mRows;
    std::array<int, 4> mColumnWidths{};
    int mRowHeight = 0;
};
