#pragma once
#include "service/topic_info.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class TopicCard;

// The notifications screen of phones: the two signal options, which apply at once, and the
// user's alert topics as cards, which apply when the screen closes.
class Notifications
{
};

class NotificationsState : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationsState(QWidget *parent = nullptr);
    // Closing the screen by any path saves the topics.
    ~NotificationsState() override;

    // Brings the topics in line with the screen, once; later calls do nothing.
    void dispose();
    // Re-reads the options and the cards into the page.
    void refresh();

    [[nodiscard]] const std::vector<std::unique_ptr<TopicInfo>> &topics() const
    {
        return topicInfos;
    }
    [[nodiscard]] QList<TopicCard *> cards() const;
    [[nodiscard]] QStringList suggestions(const TopicCard *card) const;

    QStringList symbolList;
    std::vector<std::unique_ptr<TopicInfo>> topicInfos;
    QStringList idcNames;

Q_SIGNALS:
    void closeRequested();

private:
    void initState();
    void build();
    QWidget *buildTitleBar();
    QWidget *buildSignalOptions();
    void buildTopicsWidgets();
    void buildSuggestionWidgets(TopicCard *card, QVBoxLayout *area);
    TopicCard *buildCard(TopicInfo &info);
    void fillIdcNames();
    void addTopic();
    void removeCard(TopicCard *card);
    void searchSymbol(TopicCard *card, const QString &text);
    // A tap on a row: a symbol code of the list when `code`, a subject otherwise.
    void pickSuggestion(TopicCard *card, const QString &entry, bool code);
    [[nodiscard]] bool showsSymbolCodes(const TopicCard *card) const;
    [[nodiscard]] bool showsSubjects(const TopicCard *card) const;

    bool mDisposed = false;
    QLabel *mLoginNote = nullptr;
    QLabel *mConfNote = nullptr;
    QCheckBox *mSignals = nullptr;
    QCheckBox *mVnSignals = nullptr;
    QWidget *mTopicsSection = nullptr;
    QVBoxLayout *mTopicsLayout = nullptr;
    QWidget *mTopicsHeader = nullptr;
    QWidget *mAddArea = nullptr;
    struct CardRows
    {
        QLabel *rule = nullptr;
        TopicCard *card = nullptr;
        QWidget *suggestions = nullptr;
    };
    std::vector<CardRows> mRows;
};
