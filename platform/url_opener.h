#pragma once
#include "platform/platform_service.h"

#include <QList>
#include <QUrl>

// Opens links in the browser, the mail client or a messenger.
class UrlOpener : public PlatformService<UrlOpener>
{
public:
    static std::unique_ptr<UrlOpener> createDefault();

    // false when nothing on the device takes the link
    virtual bool open(const QUrl &url) = 0;
};

class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};

class FakeUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return canOpen;
    }

    QList<QUrl> opened;
    bool canOpen = true;
};
