#pragma once
#include "platform/platform_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// Key-value storage for the account and its token. Never backed by the plain preference store.
class SecureStore : public PlatformService<SecureStore>
{
public:
    static std::unique_ptr<SecureStore> createDefault();

    // none when the key is absent or the store cannot be read
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // false when the store refused the write
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// The system keyring (Secret Service, Keychain, Credential Manager) through QtKeychain.
class KeychainSecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
};

// Kept in memory only: for tests, and for nothing else.
class MemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    QHash<QString, QString> entries;
    bool failWrites = false;
};
