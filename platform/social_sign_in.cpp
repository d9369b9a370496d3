/*
 * Supplies a default sign-in that fails at once for both providers, and a fake that returns
 * accounts preset by a test.
 */
#include "platform/social_sign_in.h"

namespace {
SocialAccount unavailable()
{
    // ok keeps its default of false; the non-empty code tells this apart from a cancelled sign-in.
    SocialAccount account;
    account.errorCode = QStringLiteral("unavailable");
    return account;
}
} // namespace

std::unique_ptr<SocialSignIn> SocialSignIn::createDefault()
{
    return std::make_unique<NoSocialSignIn>();
}

QCoro::Task<SocialAccount> NoSocialSignIn::signInWithGoogle()
{
    co_return unavailable();
}

QCoro::Task<SocialAccount> NoSocialSignIn::signInWithApple()
{
    co_return unavailable();
}

QCoro::Task<> NoSocialSignIn::signOut()
{
    co_return;
}

QCoro::Task<SocialAccount> FakeSocialSignIn::signInWithGoogle()
{
    co_return SocialAccount(google); // a copy: co_return of a field moves it
}

QCoro::Task<SocialAccount> FakeSocialSignIn::signInWithApple()
{
    co_return SocialAccount(apple);
}

QCoro::Task<> FakeSocialSignIn::signOut()
{
    // Only counted: the preset accounts stay available for later sign-ins.
    ++signOuts;
    co_return;
}
