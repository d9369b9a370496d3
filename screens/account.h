#pragma once
#include "platform/social_sign_in.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class BusyIndicator;

// The rules of the platform's e-mail validator: a local part, "@", and a domain of at least two
// dot-separated labels.
[[nodiscard]] bool isValidEmail(const QString &text);

// The account screen of phones: who is signed in; the way to sign in when nobody is.
class Account
{
};

class AccountState : public QWidget
{
    Q_OBJECT
public:
    // The outcomes of handleSignIn.
    static constexpr int kSignedIn = 0;
    static constexpr int kFailed = 1;
    static constexpr int kCancelled = 2;

    explicit AccountState(QWidget *parent = nullptr);

    void initState();
    // Chooses the view from the connection and the held token; keeps what is typed.
    void build();

    void initiateSignIn(const QString &provider);
    QCoro::Task<int> handleSignIn(QString provider);
    QCoro::Task<SocialAccount> handleGoogleSignIn();
    void onEmailChanged(const QString &text);
    void onPasswordChanged(const QString &text);
    QCoro::Task<> signInWithEmail();
    QCoro::Task<> reconnect();
    // Asks first, with the account's e-mail address; a cancel changes nothing.
    QCoro::Task<> deleteAccount();

    bool busy = false;

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class View { None, Reconnect, SignedOut, SignedOutWithForm, Profile };

    [[nodiscard]] static View chooseView();
    void setBusy(bool on);
    void makeView(View view);
    QWidget *reconnectView();
    QWidget *socialBlock();
    QWidget *emailBlock();
    QWidget *profileBlock();
    QWidget *photo();
    void placeBlocks();
    QCoro::Task<> showSignInError(QString provider, QString code, QString message);
    QCoro::Task<bool> confirmDeletion();

    View mView = View::None;
    QScrollArea *mScroll = nullptr;
    QBoxLayout *mBlocks = nullptr;
    QPushButton *mEmailLogin = nullptr;
    BusyIndicator *mBusy = nullptr;
    bool mTooLongShown = false;
};
