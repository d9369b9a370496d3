/*
 * Sends the user to other programs through UrlOpener and hands the invitation to ShareSheet. The
 * feedback mail is made in two steps: feedbackMailBody() collects the text from the shared
 * AppData, and feedbackMailLink() encodes it into a mailto link. Only launchEmail() looks at
 * whether the link was opened and tells the user when it wasn't.
 */
#include "screens/launchers.h"

#include "platform/os_name.h"
#include "platform/platform.h"
#include "platform/share_sheet.h"
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/settings.h"
#include "core/user_feedback.h"
#include "service/appdata.h"

QString feedbackMailBody()
{
    QString body = msgText("bug");
    body += QStringLiteral("\nOS:") + operatingSystemName() + QLatin1Char('\n');
    // The stored id lacks its "12" prefix, which takeUserIdText() cuts off, so it is put back:
    // "345" is written as "12345".
    if (!appData().mUserId.isEmpty())
        body += QStringLiteral("12") + appData().mUserId + QLatin1Char('\n');
    if (!appData().mEmail.isEmpty())
        body += QStringLiteral("ACC:") + appData().mEmail;
    return body;
}

QUrl feedbackMailLink()
{
    // Subject and body are percent-encoded because a raw "&" would end the field and a line break
    // can't stand in a link; they become %26 and %0A. Strict mode gives an invalid URL for a
    // malformed link where the tolerant mode would try to repair it.
    const QString link = QStringLiteral("mailto:") + Settings::supportEmail() +
                         QStringLiteral("?subject=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Feedback"))) +
                         QStringLiteral("&body=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(feedbackMailBody()));
    return QUrl(link, QUrl::StrictMode);
}

QCoro::Task<> launchEmail(QWidget *context)
{
    if (UrlOpener::instance().open(feedbackMailLink()))
        co_return;
    co_await ackAlert(context, QStringLiteral("⚠ ") + translated("caption", "error"),
                      msgText("no_email_app"));
}

void launchSkype()
{
    // Without a messenger nothing takes the link, and nothing is shown.
    UrlOpener::instance().open(QUrl(QStringLiteral("skype:") + Settings::supportSkype() +
                                    QStringLiteral("?chat")));
}

void launchPrivacyPolicy()
{
    UrlOpener::instance().open(
        QUrl(Settings::productWebSite() + QStringLiteral("/blog/tarnwell-privacy-policy")));
}

void launchTermsOfService()
{
    UrlOpener::instance().open(
        QUrl(Settings::productWebSite() + QStringLiteral("/blog/tarnwell-terms-of-services")));
}

void sharer(QWidget *context)
{
    ShareSheet::instance().share(QStringLiteral("Tarnwell - Stock and Forex\n") +
                                 Settings::storeLinkAndroid() + QLatin1Char('\n') +
                                 Settings::storeLinkIos());
    // A desktop has no share sheet: the text went to the clipboard, and the user is told.
    if (!isMobile())
        showToast(context, msgText("copied"));
}
