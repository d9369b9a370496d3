/*
 * Lets the user edit one alert topic in place and drag its card aside to ask for its removal. The
 * constructor builds the controls on a child face, wires them, then loads them with refresh() from
 * the TopicInfo, which is held by reference and so has to outlive the card. A user's edit is
 * written into that topic first and a signal follows; refresh() sets values without sending
 * symbolEdited() or changed(), so a listener may call it in reply without a loop. A drag moves
 * only the face, by mOffset, and uncovers what paintEvent() fills behind it.
 */
#include "screens/topic_card.h"

#include "core/all_translations.h"
#include "market/timeframe.h"
#include "service/topic_info.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <cstdlib>

namespace {

// A drag of this share of the card's width removes it.
constexpr double kSwipeShare = 0.35;
constexpr int kControlPixels = 13;

QFont controlFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(kControlPixels);
    return font;
}

QLineEdit *box(const char *hintKey, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setFont(controlFont(edit));
    edit->setPlaceholderText(translated("caption", hintKey));
    return edit;
}

QComboBox *choice(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setFont(controlFont(combo));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// Selects the item whose value is the text; none when no item has it.
void select(QComboBox *combo, const QString &value)
{
    // findData() gives -1 for an unknown value, and index -1 clears the selection.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(combo->findData(value));
}

} // namespace

TopicCard::TopicCard(TopicInfo &info, const QStringList &idcNames, QWidget *parent)
    : QWidget(parent), mInfo(info)
{
    setObjectName(QStringLiteral("topicCard"));
    build(idcNames);
    connectControls();
    refresh();
}

void TopicCard::build(const QStringList &idcNames)
{
    mFace = new QWidget(this);
    mFace->setObjectName(QStringLiteral("cardFace"));
    // A child widget paints no background by default; without this the red of paintEvent() would
    // show between the controls during a drag.
    mFace->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(mFace);
    row->setContentsMargins(8, 4, 8, 4);
    mSymbolBox = box("sym_hint", mFace);
    mSymbolBox->setObjectName(QStringLiteral("symbolBox"));
    mSymbolBox->setFixedWidth(96);
    mTfChoice = choice(mFace);
    mTfChoice->setObjectName(QStringLiteral("timeframeChoice"));
    for (const Timeframe &frame : timeframes)
        mTfChoice->addItem(QLatin1String(frame.name), QLatin1String(frame.name));
    mIdcChoice = choice(mFace);
    mIdcChoice->setObjectName(QStringLiteral("indicatorChoice"));
    for (const QString &name : idcNames)
        mIdcChoice->addItem(name, name);
    mKindChoice = choice(mFace);
    mKindChoice->setObjectName(QStringLiteral("kindChoice"));
    mKindText = new QLabel(mFace);
    mKindText->setTextFormat(Qt::PlainText);
    mKindText->setObjectName(QStringLiteral("kindText"));
    mKindText->setFont(controlFont(mKindText));
    mSubjectBox = box("subj_hint", mFace);
    mSubjectBox->setObjectName(QStringLiteral("subjectBox"));
    mSubjectBox->setMinimumWidth(60);
    row->addWidget(mSymbolBox);
    row->addWidget(mTfChoice);
    row->addWidget(mIdcChoice);
    row->addWidget(mKindChoice);
    row->addWidget(mKindText);
    row->addWidget(mSubjectBox, 1);
    // Only the two text boxes are watched, so focusChanged() says nothing of the combo boxes.
    mSymbolBox->installEventFilter(this);
    mSubjectBox->installEventFilter(this);
}

void TopicCard::connectControls()
{
    // textEdited comes from typing only, not from the setText() calls in refresh().
    connect(mSymbolBox, &QLineEdit::textEdited, this, [this](const QString &text) {
        mInfo.enterSymbol(text);
        Q_EMIT symbolEdited(text);
    });
    // activated comes only from a user's choice, but also when the current item is picked again,
    // so changed() can arrive with the same value.
    connect(mTfChoice, &QComboBox::activated, this, [this](int index) {
        mInfo.tf = mTfChoice->itemData(index).toString();
        Q_EMIT changed();
    });
    connect(mIdcChoice, &QComboBox::activated, this, [this](int index) {
        mInfo.pickIndicator(mIdcChoice->itemData(index).toString());
        Q_EMIT changed();
    });
    connect(mKindChoice, &QComboBox::activated, this, [this](int index) {
        mInfo.alertKind = mKindChoice->itemData(index).toString();
        Q_EMIT changed();
    });
    connect(mSubjectBox, &QLineEdit::textEdited, this, [this](const QString &text) {
        mInfo.enterSubject(text);
        Q_EMIT changed();
    });
}

void TopicCard::refresh()
{
    // Setting an equal text would still move the cursor to the end, which would disturb a user
    // typing in the middle when refresh() answers an edit.
    if (mSymbolBox->text() != mInfo.symBox)
        mSymbolBox->setText(mInfo.symBox);
    if (mSubjectBox->text() != mInfo.subjBox)
        mSubjectBox->setText(mInfo.subjBox);
    select(mTfChoice, mInfo.tf);
    select(mIdcChoice, mInfo.idc);
    {
        // The kinds can differ at each refresh, so the items are made anew. The first item added
        // to an empty combo box becomes current by itself, hence the explicit index afterwards.
        const QSignalBlocker blocker(mKindChoice);
        mKindChoice->clear();
        for (const QString &kind : mInfo.availKinds)
            mKindChoice->addItem(TopicInfo::kindLabel(kind), kind);
        mKindChoice->setCurrentIndex(mKindChoice->findData(mInfo.alertKind));
    }
    // Two kinds give a choice and a single one a plain text; with an empty list neither shows.
    mKindChoice->setVisible(mInfo.availKinds.size() == 2);
    mKindText->setVisible(mInfo.availKinds.size() == 1);
    if (mInfo.availKinds.size() == 1)
        mKindText->setText(TopicInfo::kindLabel(mInfo.availKinds.first()));
    const bool cross = mInfo.alertKind == QLatin1String("cross");
    // Focus is given up before the box is hidden. The event filter then emits focusChanged() from
    // inside refresh(), before the lines below have run.
    if (!cross && mSubjectBox->hasFocus())
        mSubjectBox->clearFocus();
    mSubjectBox->setVisible(cross);
    updateGeometry();
}

// The card itself has no layout, so the size it reports to its parent has to come from the face.
QSize TopicCard::sizeHint() const
{
    return mFace->sizeHint();
}

QSize TopicCard::minimumSizeHint() const
{
    return mFace->minimumSizeHint();
}

void TopicCard::paintEvent(QPaintEvent *)
{
    if (mOffset == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xd3, 0x2f, 0x2f));
}

void TopicCard::resizeEvent(QResizeEvent *)
{
    placeFace();
}

// The one place that turns mOffset into a position. A resize during a drag passes here too and
// keeps the shift.
void TopicCard::placeFace()
{
    mFace->setGeometry(rect().translated(mOffset, 0));
}

void TopicCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mDragStartX = qRound(event->position().x());
}

void TopicCard::mouseMoveEvent(QMouseEvent *event)
{
    // Positions are relative to the card, which stays still while its face moves, so the shift
    // does not feed back into the next measurement.
    if (!mDragStartX)
        return;
    mOffset = qRound(event->position().x()) - *mDragStartX;
    placeFace();
    update();
}

void TopicCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mDragStartX || event->button() != Qt::LeftButton)
        return;
    mDragStartX.reset();
    // Measured before the offset is cleared, and in either direction: on a card 400 pixels wide,
    // 140 pixels ask for removal and 139 let the face spring back.
    const bool farEnough = std::abs(mOffset) >= width() * kSwipeShare;
    mOffset = 0;
    placeFace();
    update();
    if (farEnough)
        Q_EMIT swiped();
}

bool TopicCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        Q_EMIT focusChanged();
    return QWidget::eventFilter(watched, event);
}
