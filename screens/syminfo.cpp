/*
 * Shows the symbols as a collapsible list and puts a tapped one into the front chart window. The
 * constructor only schedules loadSymInfo(), which sorts the symbols into groups once and calls
 * rebuild(). From then on a tap on a header, letter or underlying changes one piece of state and
 * calls rebuild() again, which makes the rows anew from that state instead of updating them in
 * place. The group switches live in the application data and outlast the page, while the open
 * letter and underlying go with it.
 */
#include "screens/syminfo.h"

#include "core/all_translations.h"
#include "market/download.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "screens/list_row.h"
#include "screens/log.h"
#include "screens/symbol_pick.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Ties a group to its text and its switch: the key serves both for the translated caption and in
// the header's object name, and the member pointer selects one bool of SymInfoView.
struct GroupInfo
{
    const char *captionKey;
    bool SymInfoView::*collapsed;
};

// In page order, one per SymGroup.
constexpr std::array<GroupInfo, kSymGroupCount> kGroups = {{
    {"vn_index_derivative", &SymInfoView::vnIndicesFuturesCollapsed},
    {"world_index_derivative", &SymInfoView::worldIndicesCollapsed},
    {"us_stock", &SymInfoView::usStocksCollapsed},
    {"uk_stock", &SymInfoView::ukStocksCollapsed},
    {"de_stock", &SymInfoView::deStocksCollapsed},
    {"fr_stock", &SymInfoView::frStocksCollapsed},
    {"hk_stock", &SymInfoView::hkStocksCollapsed},
    {"vn_cw", &SymInfoView::cwCollapsed},
    {"vn_etf", &SymInfoView::vnETFCollapsed},
    {"vn_stock", &SymInfoView::vnStocksCollapsed},
    {"forex", &SymInfoView::forexCollapsed},
    {"crypto", &SymInfoView::cryptoCollapsed},
    {"commodities", &SymInfoView::commoditiesCollapsed},
    {"treasury", &SymInfoView::treasuryCollapsed},
}};

const GroupInfo &info(SymGroup group)
{
    // The enum value is the index, unchecked, so kGroups must keep the order of SymGroup; two
    // swapped entries would give each group the other's caption and switch.
    return kGroups[static_cast<std::size_t>(group)];
}

bool &collapsed(SymGroup group)
{
    // Returned by reference, so that groupHeader() can flip the stored switch through it.
    return appData().mSymInfoView.*(info(group).collapsed);
}

// The deeper a level, the further in and the smaller: group headers, then letters,
// underlyings and plain codes, then stocks and warrants.
struct TextStyle
{
    int pixelSize;
    QColor colour;
};
const TextStyle txtStyle{16, Qt::black};
const TextStyle txtStyle2{14, QColor(0x3F, 0x51, 0xB5)}; // indigo
const TextStyle txtStyle3{13, QColor(0x67, 0x3A, 0xB7)}; // deep purple
constexpr int kLevel2Indent = 22;
constexpr int kLevel3Indent = 28;

QLabel *styledLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(style.pixelSize);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.colour);
    label->setPalette(palette);
    return label;
}

QFrame *divider(int thickness)
{
    // Made without a parent: the header's layout adopts the one added there, and the others go to
    // setRows() along with the rows they follow.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(thickness);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(0xBD, 0xBD, 0xBD));
    line->setPalette(palette);
    return line;
}

ListRow *textRow(const QString &name, const QString &text, const TextStyle &style, int indent)
{
    auto *row = new ListRow;
    row->setObjectName(name);
    row->contentLayout()->setContentsMargins(indent, 8, indent, 8);
    row->contentLayout()->addWidget(styledLabel(text, style, row->content()), 1);
    return row;
}

} // namespace

SymInfoState *SymInfo::createState(QWidget *parent)
{
    return new SymInfoState(parent);
}

QWidget *openSymInfo()
{
    return ListPage::push([] { return SymInfo::createState(); });
}

SymInfoState::SymInfoState(QWidget *parent) : ListPage(translated("menu", "syminfo"), parent)
{
    setObjectName(QStringLiteral("syminfo"));
    // The page shows at once with every group hidden; the lists follow from the event loop,
    // and not at all when the page has gone by then.
    QTimer::singleShot(0, this, &SymInfoState::loadSymInfo);
}

SymInfoState::~SymInfoState() = default;

void SymInfoState::loadSymInfo()
{
    if (mLoaded)
        return;
    // Set before the work starts, so a load that fails partway is not tried again on this page.
    mLoaded = true;
    // Stays empty when ensureDocDir() throws; the grouping below runs all the same.
    QString path;
    try {
        path = ensureDocDir() + QStringLiteral("/syminfo");
    } catch (const std::exception &e) {
        qCWarning(lcScreens) << "symbol directory without a documents folder:" << e.what();
    }
    const AppData &app = appData();
    mGroups = groupSymbols(app.mSymsName, app.mFxSymsName, path);
    // The groups of the symbol lists show all the same, and the local stocks as far as read.
    if (!mGroups.symInfoError.isEmpty())
        qCWarning(lcScreens) << "symbol descriptions not read whole:" << mGroups.symInfoError;
    rebuild();
}

void SymInfoState::rebuild()
{
    QList<QWidget *> rows;
    for (int i = 0; i < kSymGroupCount; ++i) {
        const auto group = static_cast<SymGroup>(i);
        // An empty group is left out whole, header included.
        if (mGroups.count(group) == 0)
            continue;
        // These two groups have a second level to open; the others list their codes directly under
        // the header.
        if (group == SymGroup::CoveredWarrants)
            rows += buildCWWidgets();
        else if (group == SymGroup::VnStocks)
            rows += buildStockWidgets();
        else
            rows += buildWidgets(group);
    }
    setRows(rows);
}

QWidget *SymInfoState::groupHeader(SymGroup group)
{
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The count shows even while the group is collapsed: a group of 12 symbols has a caption
    // ending in "(12)".
    const QString text = translated("caption", info(group).captionKey) + QStringLiteral(" (") +
                         QString::number(mGroups.count(group)) + QLatin1Char(')');
    ListRow *row = textRow(QStringLiteral("group:") + QLatin1String(info(group).captionKey), text,
                           txtStyle, 12);
    // Replaces the even margins that textRow() set, leaving more room above the caption than
    // between it and the thick line.
    row->contentLayout()->setContentsMargins(12, 14, 12, 10);
    connect(row, &ListRow::tapped, this, [this, group] {
        collapsed(group) = !collapsed(group);
        rebuild();
    });
    layout->addWidget(row);
    layout->addWidget(divider(3));
    return header;
}

QList<QWidget *> SymInfoState::buildWidgets(SymGroup group)
{
    // The header is there even when the group is collapsed, since a tap on it is the way to open
    // the group again.
    QList<QWidget *> rows{groupHeader(group)};
    if (collapsed(group))
        return rows;
    for (const QString &code : mGroups.of(group)) {
        ListRow *row = textRow(QStringLiteral("code:") + code, code, txtStyle2, kLevel2Indent);
        // The code is copied into the lambda, which runs long after the loop has ended.
        connect(row, &ListRow::tapped, this, [this, code] { pick(code); });
        rows << row << divider(1);
    }
    return rows;
}

QList<QWidget *> SymInfoState::buildCWWidgets()
{
    QList<QWidget *> rows{groupHeader(SymGroup::CoveredWarrants)};
    if (collapsed(SymGroup::CoveredWarrants))
        return rows;
    const QStringList &warrants = mGroups.of(SymGroup::CoveredWarrants);
    // Collects each underlying once, in the order of its first warrant: warrants on A, B and A
    // again give the rows A, B.
    QStringList underlyings;
    for (const QString &code : warrants)
        if (!underlyings.contains(warrantUnderlying(code)))
            underlyings.append(warrantUnderlying(code));
    for (const QString &underlying : underlyings) {
        ListRow *row = textRow(QStringLiteral("underlying:") + underlying, underlying, txtStyle2,
                               kLevel2Indent);
        connect(row, &ListRow::tapped, this, [this, underlying] {
            // At most one underlying is open: with A open, a tap on A closes it, and a tap on B
            // opens B and thereby closes A.
            openUnderlying =
                openUnderlying == underlying ? std::nullopt : std::optional<QString>(underlying);
            rebuild();
        });
        rows << row << divider(1);
        if (openUnderlying != underlying)
            continue;
        // Warrant codes are matched by the letter C and the underlying: for "ABC" the prefix is
        // "CABC", which takes "CABC01" and passes over "CABD01".
        const QString prefix = QLatin1Char('C') + underlying;
        for (const QString &code : warrants) {
            if (!code.startsWith(prefix))
                continue;
            ListRow *warrant =
                textRow(QStringLiteral("code:") + code, code, txtStyle3, kLevel3Indent);
            connect(warrant, &ListRow::tapped, this, [this, code] { pick(code); });
            rows << warrant << divider(1);
        }
    }
    return rows;
}

QList<QWidget *> SymInfoState::buildStockWidgets()
{
    QList<QWidget *> rows{groupHeader(SymGroup::VnStocks)};
    if (collapsed(SymGroup::VnStocks))
        return rows;
    // Each letter gets a row whether or not a stock begins with it, so an opened letter may have
    // nothing beneath it.
    for (const QString &letter : ALPHABETS) {
        ListRow *row =
            textRow(QStringLiteral("letter:") + letter, letter, txtStyle2, kLevel2Indent);
        connect(row, &ListRow::tapped, this, [this, letter] {
            openLetter = openLetter == letter ? std::nullopt : std::optional<QString>(letter);
            rebuild();
        });
        rows << row << divider(1);
        // The stocks go right after their letter's row, before the next letter. The callee takes
        // the letter from openLetter, not from an argument.
        if (openLetter == letter)
            rows += buildStockWidgetsPrefix();
    }
    return rows;
}

QList<QWidget *> SymInfoState::buildStockWidgetsPrefix()
{
    QList<QWidget *> rows;
    // Reading an empty optional below would be undefined behaviour.
    if (!openLetter)
        return rows;
    // These pointers only borrow from mGroups.stocks, which must stay unchanged while they are in
    // use; sorting them leaves the order of the stored list alone.
    std::vector<const Symbol *> stocks;
    for (const auto &stock : mGroups.stocks)
        if (stock->mName.startsWith(*openLetter))
            stocks.push_back(stock.get());
    // Stocks of the same name keep the order they have in the group list.
    std::stable_sort(stocks.begin(), stocks.end(),
                     [](const Symbol *a, const Symbol *b) { return a->mName < b->mName; });
    for (const Symbol *stock : stocks) {
        auto *row = new ListRow;
        row->setObjectName(QStringLiteral("code:") + stock->mName);
        row->contentLayout()->setContentsMargins(kLevel3Indent, 6, kLevel3Indent, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(styledLabel(stock->mName, txtStyle3, row->content()));
        auto *name = new QLabel(stock->mFullName, row->content());
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("fullName"));
        texts->addWidget(name);
        row->contentLayout()->addLayout(texts, 1);
        auto *trailing = new QLabel(stock->mSubInfo, row->content());
        trailing->setTextFormat(Qt::PlainText);
        trailing->setObjectName(QStringLiteral("subInfo"));
        row->contentLayout()->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
        // The lambda keeps its own copy of the code, not the stock pointer, so a later tap does
        // not depend on the Symbol object.
        const QString code = stock->mName;
        connect(row, &ListRow::tapped, this, [this, code] { pick(code); });
        rows << row << divider(1);
    }
    return rows;
}

void SymInfoState::pick(const QString &code)
{
    // The page closes only when a front window took the code; after a refusal it stays open for
    // another choice.
    if (pickIntoFrontWindow(code))
        Q_EMIT closeRequested();
}
