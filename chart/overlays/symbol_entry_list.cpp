/*
 * Lists codes and reports a clicked one through onPicked, which ChartOverlays binds to
 * pickSymbol(). The rows are the only store of the codes: codes() reads them back, and setCodes()
 * compares against that.
 */
#include "chart/overlays/symbol_entry_list.h"

SymbolEntryList::SymbolEntryList(QWidget *parent) : QListWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    // Green accent at 80 % opacity behind black codes.
    setStyleSheet(
        QStringLiteral("QListWidget { background: rgba(105, 240, 174, 204); color: black; }"
                       "QListWidget::item { padding: 4px 8px; }"));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item && onPicked)
            onPicked(item->text());
    });
}

void SymbolEntryList::setCodes(const QStringList &codes)
{
    // Refilling would drop the current row, and ChartOverlays calls this on each rebuild with the
    // list open.
    if (codes == this->codes())
        return;
    clear();
    addItems(codes);
}

QStringList SymbolEntryList::codes() const
{
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}
