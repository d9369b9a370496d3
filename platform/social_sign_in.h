#pragma once
#include "platform/platform_service.h"

#include <QCoro/QCoroTask>
#include <QString>

// The outcome of a Google or Apple sign-in on the device.
struct SocialAccount
{
    bool ok = false;
    QString email;
    QString givenName;
    QString familyName;
    QString displayName;
    QString photoUrl;
    QString userIdentifier; // Apple's stable user id
    QString errorCode;      // the platform's code when not ok ("" when the user cancelled)
};

class SocialSignIn : public PlatformService<SocialSignIn>
{
public:
    static std::unique_ptr<SocialSignIn> createDefault();

    virtual QCoro::Task<SocialAccount> signInWithGoogle() = 0;
    virtual QCoro::Task<SocialAccount> signInWithApple() = 0;
    virtual QCoro::Task<> signOut() = 0;
};

// This machine offers neither provider.
class NoSocialSignIn : public SocialSignIn
{
public:
    QCoro::Task<SocialAccount> signInWithGoogle() override;
    QCoro::Task<SocialAccount> signInWithApple() override;
    QCoro::Task<> signOut() override;
};

class FakeSocialSignIn : public SocialSignIn
{
public:
    QCoro::Task<SocialAccount> signInWithGoogle() override;
    QCoro::Task<SocialAccount> signInWithApple() override;
    QCoro::Task<> signOut() override;

    SocialAccount google;
    SocialAccount apple;
    int signOuts = 0;
};
