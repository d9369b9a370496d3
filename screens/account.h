#pragma once
#include <QWidget>

// The account screen of phones: who is signed in; the way to sign in when nobody is.
class Account
{
};

class AccountState : public QWidget
{
    Q_OBJECT
public:
    explicit AccountState(QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();
};
