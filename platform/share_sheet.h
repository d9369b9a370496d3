#pragma once
#include "platform/platform_service.h"

#include <QStringList>

// Hands a text to the platform's share sheet; on a desktop it goes to the clipboard.
class ShareSheet : public PlatformService<ShareSheet>
{
public:
    static std::unique_ptr<ShareSheet> createDefault();

    virtual void share(const QString &text) = 0;
};

class ClipboardShareSheet : public ShareSheet
{
public:
    void share(const QString &text) override;
};

class FakeShareSheet : public ShareSheet
{
public:
    void share(const QString &text) override { shared.append(text); }

    QStringList shared;
};
