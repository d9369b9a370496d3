/*
 * Makes the default opener, which hands links to the desktop's own handlers.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

std::unique_ptr<UrlOpener> UrlOpener::createDefault()
{
    return std::make_unique<DesktopUrlOpener>();
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
