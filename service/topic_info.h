#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// One user alert topic under edit: what a card of the notifications screen shows and changes.
// It holds the texts of the card's symbol and subject boxes; the boxes themselves, and their
// focus, belong to the screen.
class TopicInfo
{
public:
    // Reads a topic name; any text is accepted, one that does not parse gives the empty topic.
    explicit TopicInfo(const QString &topic);

    // What the indicator allows, from the alert rules.
    void updateIndicator();
    // Forgets the kind and the subject, before another indicator's kinds are taken.
    void reset();
    // The topic name, or none while the card cannot make one; stores the cleaned subject.
    [[nodiscard]] std::optional<QString> getRaw();

    // The user's edits, as the card's controls report them.
    void pickIndicator(const QString &indicator);
    void enterSymbol(const QString &text);
    void pickSymbol(const QString &code);
    void enterSubject(const QString &text);
    void pickSubject(const QString &subject);

    // The card's rule line, none without a setting name.
    [[nodiscard]] std::optional<QString> ruleText() const;
    // The translated name of a kind, as the kind choice and the kind text show it.
    [[nodiscard]] static QString kindLabel(const QString &kind);
    // The subject suggestions the card shows: its list without the indicator's own name.
    [[nodiscard]] QStringList shownSubjects() const;

    QString symBox;
    QString subjBox;
    QString topicTxt;
    QString tf = QStringLiteral("m30");
    QString idc;
    QString subject;
    QString alertKind = QStringLiteral("cross");
    QStringList availKinds;
    std::optional<QString> idcSetting;
    QStringList availSubjList;
    bool beingEdited = false;

private:
    [[nodiscard]] bool kindsFromRules();
    [[nodiscard]] bool subjectAllowed(const QString &cleaned) const;

    // The name this record was read from, "" for the empty topic.
    QString mRead;
    // The number the last subject change offered as the first suggestion, so the next change
    // replaces it and never a number subject of the rules.
    std::optional<QString> mTypedNumber;
};
