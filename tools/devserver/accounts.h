#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace devserver {

struct Account
{
    qint64 id = 0;
    QString email;
    QString password;
    QString deviceId;
};

// Accounts, API tokens, desktop links and push topics. Kept in one JSON
// file in the data folder, so that a restarted server still knows the
// tokens and links that a running program holds.
class Accounts
{
public:
    explicit Accounts(QString file = {});

    // The demo account: always present, with a token that never changes
    // during a run of the data folder.
    void ensureDemo();
    [[nodiscard]] const Account &demo() const;
    [[nodiscard]] QString demoToken() const { return mDemoToken; }

    [[nodiscard]] std::optional<Account> byToken(const QString &token) const;
    [[nodiscard]] std::optional<Account> byEmail(const QString &email) const;
    [[nodiscard]] std::optional<Account> byDevice(const QString &deviceId) const;
    [[nodiscard]] std::optional<Account> byId(qint64 id) const;

    Account create(const QString &email, const QString &password, const QString &deviceId);
    [[nodiscard]] QString issueToken(qint64 userId);
    void remove(qint64 userId);

    void linkDesktop(const QString &desktopMd5, qint64 userId);
    [[nodiscard]] std::optional<qint64> desktopUser(const QString &desktopMd5) const;

    void setTopics(const QString &deviceId, const QString &tokenTopics);
    [[nodiscard]] QString topics(const QString &deviceId) const;

private:
    void load();
    void save() const;

    QString mFile;
    QHash<qint64, Account> mAccounts;
    QHash<QString, qint64> mTokens;
    QHash<QString, qint64> mDesktops;
    QHash<QString, QString> mTopics;
    qint64 mNextId = 1001;
    qint64 mDemoId = 0;
    QString mDemoToken;
};

} // namespace devserver
