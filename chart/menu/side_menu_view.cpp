/*
 * Shows the menu entries as a scrolling column of MenuRow buttons over a picture. setEntries
 * replaces the rows when the kinds change, and a row's click hands its kind to onTapped. The
 * layout is the only record of the rows: rows() reads them back from it, and a stretch as its last
 * item keeps them at the top.
 */
#include "chart/menu/side_menu_view.h"

#include "chart/log.h"
#include "chart/menu/menu_row.h"

#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QPixmap &background()
{
    // Loaded at the first call and then kept, so a missing picture is logged once and not at each
    // repaint.
    static const QPixmap picture = [] {
        QPixmap loaded(QStringLiteral(":/assets/images/background.jpg"));
        if (loaded.isNull())
            qCWarning(lcChart) << "the menu's background picture is missing";
        return loaded;
    }();
    return picture;
}

} // namespace

SideMenuView::SideMenuView(QWidget *parent)
    : QWidget(parent), mScroll(new QScrollArea(this)), mList(new QWidget),
      mLayout(new QVBoxLayout(mList))
{
    setObjectName(QStringLiteral("sideMenu"));
    mLayout->setContentsMargins(0, 8, 0, 8);
    mLayout->setSpacing(0);
    mLayout->addStretch();
    mScroll->setFrameShape(QFrame::NoFrame);
    mScroll->setWidgetResizable(true);
    mScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mScroll->setWidget(mList);
    // The list is see-through (setWidget fills it by default): the picture behind it shows
    // between and under the rows.
    mList->setAutoFillBackground(false);
    mScroll->viewport()->setAutoFillBackground(false);
    mScroll->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(mScroll);
}

void SideMenuView::setEntries(const std::vector<MenuEntry> &entries)
{
    std::vector<MenuEntry::Kind> kinds;
    for (const MenuEntry &entry : entries)
        kinds.push_back(entry.kind);
    // The + 1 counts the stretch: 7 entries match a layout of 8 items. Only kinds are compared, so
    // a new title or icon alone does not rebuild the rows.
    if (kinds == mShown && mLayout->count() == int(entries.size()) + 1)
        return;
    mShown = kinds;
    // A row may be the one whose tap led here: it goes once its event is over.
    for (MenuRow *row : rows()) {
        // Removed at once because the insert positions below go by the layout; hidden because the
        // row still exists until its deferred deletion.
        mLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    int at = 0;
    for (const MenuEntry &entry : entries) {
        auto *row = new MenuRow(entry, mList);
        // Copied for the click handler, which can run after the caller's list is gone.
        const MenuEntry::Kind kind = entry.kind;
        connect(row, &MenuRow::clicked, this, [this, kind] {
            if (onTapped)
                onTapped(kind);
        });
        // Inserting from 0 upwards keeps the entries' order and leaves the stretch last.
        mLayout->insertWidget(at++, row);
    }
}

std::vector<MenuRow *> SideMenuView::rows() const
{
    std::vector<MenuRow *> found;
    // The stretch has no widget, so the cast skips it.
    for (int i = 0; i < mLayout->count(); ++i)
        if (auto *row = qobject_cast<MenuRow *>(mLayout->itemAt(i)->widget()))
            found.push_back(row);
    return found;
}

// The picture covers the whole area: scaled until both sides are filled, then centred.
void SideMenuView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF263238));
    const QPixmap &picture = background();
    if (picture.isNull())
        return;
    // A 400 x 300 picture in a 300 x 600 view grows to 800 x 600 and starts at x = (300 - 800) / 2
    // = -250; the overhang on both sides is clipped.
    const QSize covered = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2),
                       covered);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, picture);
}
