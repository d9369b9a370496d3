/*
 * Shows the notification settings: two signal options and one card for each alert topic.
 * topicInfos owns the topics, mRows holds the widgets that show them, and each card works on its
 * topic by reference. User actions change the shared AppData, a topic or symbolList first and then
 * call refresh(), which derives visibility, rule lines and suggestions from that state. The topics
 * are saved only in dispose(), which the destructor calls.
 */
#include "screens/notifications.h"

#include "platform/platform.h"
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "core/user_feedback.h"
#include "service/appdata.h"
#include "service/topic_save.h"
#include "chart/input/symbol_entry.h"
#include "screens/page_title_bar.h"
#include "screens/topic_card.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QFont styled(QFont font, int pixels, bool bold = false, bool italic = false)
{
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel *label(const QString &content, QWidget *parent, int pixels, bool bold = false,
              bool italic = false)
{
    auto *result = new QLabel(content, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(styled(result->font(), pixels, bold, italic));
    result->setWordWrap(true);
    return result;
}

// The help pages are in Vietnamese for the Vietnamese texts, in English otherwise.
void openHelp(const char *vietnamesePath, const char *englishPath)
{
    const QString language = allTranslations().currentLanguage();
    const bool vietnamese = language == QLatin1String("vi") || language == QLatin1String("vn");
    UrlOpener::instance().open(QUrl(Settings::productWebSite() +
                                    QLatin1String(vietnamese ? vietnamesePath : englishPath)));
}

QWidget *titleRow(const QString &title, const QString &helpName,
                  const std::function<void()> &openHelpPage, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label(title, row, 15, true), 1);
    auto *help = new QPushButton(QStringLiteral("?"), row);
    help->setObjectName(helpName);
    help->setFixedWidth(32);
    // The row is the connection's context, so the help action goes with it.
    QObject::connect(help, &QPushButton::clicked, row, openHelpPage);
    layout->addWidget(help);
    return row;
}

void storeOption(const char *key, bool on)
{
    preferences::set(QLatin1String(key), on);
}

} // namespace

NotificationsState::NotificationsState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notifications"));
    setWindowTitle(translated("menu", "notification"));
    // The order matters: build() makes a card for each topic that initState() loaded, and
    // refresh() works on the widgets that build() made.
    initState();
    build();
    refresh();
}

NotificationsState::~NotificationsState()
{
    // Saves first, while topicInfos still holds the user's edits.
    dispose();
    // The focused box loses its focus while the children go, after this object is half gone.
    for (const CardRows &rows : mRows)
        rows.card->disconnect(this);
}

void NotificationsState::initState()
{
    const AppData &app = appData();
    if (!app.mTopics)
        return;
    // Only topics with a leading dot get a card; the others are left out of topicInfos and so also
    // of the list that dispose() hands over.
    for (const QString &topic : *app.mTopics)
        if (topic.startsWith(QLatin1Char('.')))
            topicInfos.push_back(std::make_unique<TopicInfo>(topic));
}

void NotificationsState::build()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildTitleBar());
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notificationsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(12, 8, 12, 8);
    mLoginNote = label(translated("msg", "notification_login_error"), content, 15, true);
    mLoginNote->setObjectName(QStringLiteral("loginNote"));
    mConfNote = label(translated("msg", "notification_appconf_error"), content, 15, true);
    mConfNote->setObjectName(QStringLiteral("confNote"));
    list->addWidget(mLoginNote);
    list->addWidget(mConfNote);
    list->addWidget(buildSignalOptions());
    buildTopicsWidgets();
    mTopicsSection->setParent(content);
    list->addWidget(mTopicsSection);
    list->addStretch();
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
}

QWidget *NotificationsState::buildTitleBar()
{
    auto *bar = new PageTitleBar(translated("menu", "notification"), this);
    connect(bar, &PageTitleBar::backRequested, this, &NotificationsState::closeRequested);
    return bar;
}

QWidget *NotificationsState::buildSignalOptions()
{
    auto *section = new QWidget(this);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(titleRow(
        translated("msg", "signals_noti_options"), QStringLiteral("signalsHelp"),
        [] { openHelp("/blog/tn-hiu-cc-cu-hi-thng-gp", "/blog/trade-signals-faq"); }, section));
    mSignals = new QCheckBox(translated("msg", "signals"), section);
    mSignals->setObjectName(QStringLiteral("signalsOption"));
    mVnSignals = new QCheckBox(translated("msg", "vnsignals"), section);
    mVnSignals->setObjectName(QStringLiteral("vnSignalsOption"));
    for (QCheckBox *box : {mSignals, mVnSignals}) {
        box->setFont(styled(box->font(), 15));
        layout->addWidget(box);
    }
    // The new state must be in AppData before refresh() runs, because refresh() sets the box from
    // there and would otherwise turn it back.
    connect(mSignals, &QCheckBox::toggled, this, [this](bool on) {
        appData().mSignalsNotiOption = on;
        storeOption("signalsOption", on);
        refresh();
    });
    connect(mVnSignals, &QCheckBox::toggled, this, [this](bool on) {
        appData().mVNSignalsNotiOption = on;
        storeOption("vnSignalsOption", on);
        refresh();
    });
    auto *divider = new QFrame(section);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    return section;
}

void NotificationsState::buildTopicsWidgets()
{
    mTopicsSection = new QWidget(this);
    mTopicsSection->setObjectName(QStringLiteral("topicsSection"));
    mTopicsLayout = new QVBoxLayout(mTopicsSection);
    mTopicsLayout->setContentsMargins(0, 0, 0, 0);
    mTopicsHeader = new QWidget(mTopicsSection);
    auto *header = new QVBoxLayout(mTopicsHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(titleRow(
        translated("msg", "topic_list"), QStringLiteral("topicsHelp"),
        [] { openHelp("/blog/s-dng-cnh-bo-t-t", "/blog/using-user-defined-alerts"); },
        mTopicsHeader));
    header->addWidget(label(translated("msg", "swipe_to_delete"), mTopicsHeader, 12, false, true));
    mTopicsLayout->addWidget(mTopicsHeader);

    mAddArea = new QWidget(mTopicsSection);
    auto *add = new QVBoxLayout(mAddArea);
    add->setContentsMargins(0, 12, 0, 0);
    add->addWidget(label(translated("msg", "add_topic"), mAddArea, 15));
    auto *addButton = new QPushButton(translated("caption", "add"), mAddArea);
    addButton->setObjectName(QStringLiteral("addButton"));
    connect(addButton, &QPushButton::clicked, this, &NotificationsState::addTopic);
    add->addWidget(addButton, 0, Qt::AlignLeft);
    mTopicsLayout->addWidget(mAddArea);

    // The cards come last because buildCard() finds their place by looking for mAddArea in the
    // layout.
    for (const auto &info : topicInfos)
        buildCard(*info);
}

TopicCard *NotificationsState::buildCard(TopicInfo &info)
{
    // Needed before the card is made, since the card is given these names.
    fillIdcNames();
    CardRows rows;
    rows.rule = label(QString(), mTopicsSection, 15);
    rows.rule->setObjectName(QStringLiteral("ruleLine"));
    rows.rule->setContentsMargins(0, 10, 0, 0);
    rows.card = new TopicCard(info, idcNames, mTopicsSection);
    rows.suggestions = new QWidget(mTopicsSection);
    rows.suggestions->setObjectName(QStringLiteral("suggestions"));
    auto *area = new QVBoxLayout(rows.suggestions);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    // Each card takes three neighbouring rows just above the add area. With the header and one
    // card in place the add area is at 4, so a second card takes 4, 5 and 6 and the add area moves
    // to 7.
    const int at = mTopicsLayout->indexOf(mAddArea);
    mTopicsLayout->insertWidget(at, rows.rule);
    mTopicsLayout->insertWidget(at + 1, rows.card);
    mTopicsLayout->insertWidget(at + 2, rows.suggestions);
    // A card added to the open page is shown at once, not at the layout's next turn, so the
    // box the user goes on typing into is already visible.
    rows.card->setVisible(true);
    // The lambdas below outlive this call, so they capture the card's pointer and not the local
    // rows.
    TopicCard *card = rows.card;
    // The search comes first, because refresh() shows whatever symbolList then holds.
    connect(card, &TopicCard::symbolEdited, this, [this, card](const QString &typed) {
        searchSymbol(card, typed);
        refresh();
    });
    connect(card, &TopicCard::changed, this, &NotificationsState::refresh);
    connect(card, &TopicCard::focusChanged, this, &NotificationsState::refresh);
    connect(card, &TopicCard::swiped, this, [this, card] { removeCard(card); });
    mRows.push_back(rows);
    return card;
}

// Every short name the rules know, each once, in the order of the rules; not refreshed while
// the screen is open.
void NotificationsState::fillIdcNames()
{
    // An empty list is filled again at the next card, so rules that were not there for the first
    // card are still picked up.
    if (!idcNames.isEmpty())
        return;
    for (const auto &[setting, seriesList] : appData().mRules) {
        for (const QString &series : seriesList) {
            // Takes the part before the first underscore: "A_B_C" gives "A", and a series without
            // an underscore gives its whole name.
            const QString name = series.section(QLatin1Char('_'), 0, 0);
            if (!idcNames.contains(name))
                idcNames << name;
        }
    }
}

void NotificationsState::refresh()
{
    const AppData &app = appData();
    const bool connected = app.isFeedConnected();
    // At most one of the two notes is shown: the missing connection comes first, and missing rules
    // are mentioned only when connected.
    mLoginNote->setVisible(!connected);
    mConfNote->setVisible(connected && app.mRules.isEmpty());
    {
        // Without the blockers setChecked() would emit toggled(), whose handlers store the option
        // and call refresh() again from inside this one.
        const QSignalBlocker a(mSignals);
        const QSignalBlocker b(mVnSignals);
        mSignals->setChecked(app.mSignalsNotiOption);
        mVnSignals->setChecked(app.mVNSignalsNotiOption);
    }
    // Without rules the whole section is hidden, the add button included. With rules but no topics
    // only the header goes, so a first topic can still be added.
    mTopicsSection->setVisible(!app.mRules.isEmpty());
    mTopicsHeader->setVisible(!topicInfos.empty());
    for (const CardRows &rows : mRows) {
        const std::optional<QString> rule = rows.card->info().ruleText();
        rows.rule->setVisible(rule.has_value());
        rows.rule->setText(rule.value_or(QString()));
        rows.card->refresh();
        buildSuggestionWidgets(rows.card, qobject_cast<QVBoxLayout *>(rows.suggestions->layout()));
        rows.suggestions->setVisible(!suggestions(rows.card).isEmpty());
    }
}

bool NotificationsState::showsSymbolCodes(const TopicCard *card) const
{
    // symbolList is shared by all cards; the focus decides which card shows it.
    return card->symbolBox()->hasFocus() && !symbolList.isEmpty();
}

bool NotificationsState::showsSubjects(const TopicCard *card) const
{
    return card->subjectBox()->hasFocus() && card->subjectBox()->isVisible();
}

QStringList NotificationsState::suggestions(const TopicCard *card) const
{
    if (showsSymbolCodes(card))
        return symbolList;
    if (showsSubjects(card))
        return card->info().shownSubjects();
    return {};
}

void NotificationsState::buildSuggestionWidgets(TopicCard *card, QVBoxLayout *area)
{
    const QStringList entries = suggestions(card);
    const bool codes = showsSymbolCodes(card);
    // A key for what the area shows: codes "AAA" and "BBB" give "<AAA", a line break and "BBB".
    // The first character keeps equal entries of the two kinds apart, since their alignment and
    // their click differ. It also makes the key of an empty list differ from a property never set.
    const QString shown = (codes ? QStringLiteral("<") : QStringLiteral(">")) + entries.join('\n');
    if (area->parentWidget()->property("shown").toString() == shown)
        return; // the same rows: keep them, and a tap on one of them
    QWidget *rowsArea = area->parentWidget();
    rowsArea->setProperty("shown", shown);
    // A press on a row looks for a widget to take the focus from the row up; the area stands
    // for the box the rows belong to, which has the focus, so the search ends there: the box
    // keeps the focus and the rows stay for the release, whichever widgets around the list
    // take a click's focus. Only the pick moves the focus away.
    rowsArea->setFocusProxy(entries.isEmpty() ? nullptr
                            : codes           ? card->symbolBox()
                                              : card->subjectBox());
    // The old rows are hidden at once but deleted later, because this can run inside the click of
    // one of them, through pickSuggestion() and refresh().
    while (QLayoutItem *item = area->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const QString &entry : entries) {
        auto *row = new QPushButton(entry, rowsArea);
        row->setObjectName(QStringLiteral("suggestion"));
        row->setFocusPolicy(Qt::NoFocus); // the box keeps the focus until the pick moves it
        row->setFlat(true);
        row->setFont(styled(row->font(), 13));
        row->setStyleSheet(codes ? QStringLiteral("text-align: left; padding: 4px 8px;")
                                 : QStringLiteral("text-align: right; padding: 4px 8px;"));
        // The entry is captured by value, as the list it comes from ends with this call.
        connect(row, &QPushButton::clicked, this,
                [this, card, entry, codes] { pickSuggestion(card, entry, codes); });
        area->addWidget(row);
        row->setVisible(true);
    }
}

void NotificationsState::searchSymbol(TopicCard *card, const QString &typed)
{
    if (typed.isEmpty()) {
        symbolList.clear();
        return;
    }
    const AppData &app = appData();
    // When the box holds the newest symbol of the history, the recent symbols are offered in place
    // of matches. With a single entry in the history symbolList is left as it was.
    if (!app.mSymHistory.isEmpty() && app.mSymHistory.last() == typed) {
        if (app.mSymHistory.size() >= 2)
            symbolList = recentSymbols(app.mSymHistory, MAXSYMS());
        return;
    }
    if (app.mSymsName.isEmpty()) {
        symbolList.clear();
        return;
    }
    const QStringList found = matchingSymbols(app.mSymsName, app.mSymLetterIndex, typed);
    // A single match that differs from the typed text at most in case counts as a pick: "abc"
    // takes "ABC" when nothing else matches. If "ABCD" matches too, both are offered and the user
    // chooses.
    if (found.size() == 1 && found.first().compare(typed, Qt::CaseInsensitive) == 0) {
        card->info().pickSymbol(found.first());
        // Emptied before the focus is cleared, because focusChanged leads back into refresh(),
        // which would still find the old list.
        symbolList.clear();
        card->refresh();
        card->symbolBox()->clearFocus();
        return;
    }
    symbolList = found;
}

void NotificationsState::pickSuggestion(TopicCard *card, const QString &entry, bool code)
{
    if (code) {
        card->info().pickSymbol(entry);
        // The codes are dropped with the pick, so the next box to take the focus doesn't show
        // them.
        symbolList.clear();
        card->refresh();
        card->symbolBox()->clearFocus();
    } else {
        card->info().pickSubject(entry);
        card->refresh();
        card->subjectBox()->clearFocus();
    }
    // Rebuilds the suggestions for the new state; the row that was clicked is only deleted later,
    // so its handler can finish.
    refresh();
}

void NotificationsState::addTopic()
{
    // The starting text has the leading dot that initState() looks for.
    topicInfos.push_back(std::make_unique<TopicInfo>(QStringLiteral("._m30.Trend")));
    // The card keeps a reference to this topic. Each topic lives behind its own pointer, so the
    // reference stays valid when topicInfos grows or loses other entries.
    buildCard(*topicInfos.back());
    refresh();
}

void NotificationsState::removeCard(TopicCard *card)
{
    const auto row = std::find_if(mRows.begin(), mRows.end(),
                                  [card](const CardRows &rows) { return rows.card == card; });
    // A removed card lives on until the event loop deletes it and may send swiped() again; it is
    // then no longer in mRows and nothing happens.
    if (row == mRows.end())
        return;
    // Copied now for the toast, which comes after the topic has left the list.
    const QString removed = card->info().topicTxt;
    // The casts give the braced list one element type, QWidget pointers.
    for (QWidget *widget :
         {static_cast<QWidget *>(row->rule), static_cast<QWidget *>(row->card), row->suggestions}) {
        widget->hide();
        mTopicsLayout->removeWidget(widget);
        widget->deleteLater();
    }
    // Taken out before refresh() runs below, so that it no longer touches the dying card.
    mRows.erase(row);
    const auto owned = std::find_if(topicInfos.begin(), topicInfos.end(), [card](const auto &info) {
        return info.get() == &card->info();
    });
    if (owned != topicInfos.end()) {
        // The card goes at the next turn of the event loop and edits its topic until then.
        std::shared_ptr<TopicInfo> keep(std::move(*owned));
        // Once out of topicInfos the topic is no longer among those dispose() saves; keep holds
        // the object itself.
        topicInfos.erase(owned);
        // The connection's copy of keep becomes the last owner, so the topic is freed once the
        // card is destroyed and the connection goes. It has no context object, so it doesn't
        // depend on this page still being there.
        connect(card, &QObject::destroyed, [keep] { Q_UNUSED(keep) });
    }
    showToast(this, removed + translated("msg", "dismissed"));
    refresh();
}

QList<TopicCard *> NotificationsState::cards() const
{
    QList<TopicCard *> result;
    for (const CardRows &rows : mRows)
        result << rows.card;
    return result;
}

void NotificationsState::dispose()
{
    // Makes the save happen once, even if dispose() was already called before the destructor calls
    // it.
    if (mDisposed)
        return;
    mDisposed = true;
    QList<std::optional<QString>> cardTopics;
    // Reads the topics as they stand now, so added cards and edits are included and removed cards
    // are not.
    for (const auto &info : topicInfos)
        cardTopics << info->getRaw();
    saveTopics(cardTopics);
}
