#pragma once
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// The text that names this desktop to a phone: the MD5 of the device identifier followed by the
// first three letters of the operating system's name.
[[nodiscard]] QString desktopQrCode(const QString &deviceId, const QString &osName);
// The QR code of a text as a black-on-white image, each module scale pixels wide.
[[nodiscard]] QImage qrCodeImage(const QString &text, int scale = 6);

// The desktop sign-in page. A desktop shows its pairing QR code and takes the account's user id;
// a phone scans a desktop's code and links it to its own account.
class DesktopApp
{
};

class DesktopAppState : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopAppState(QWidget *parent = nullptr);

    // Desktops: signs in with the user id typed; true once a token is held.
    QCoro::Task<bool> tryAuthenDesktop();
    // Phones: scans a desktop's code and sends the pairing.
    QCoro::Task<> scan();
    // The user id field's change rule: "12" + digits sets the user id, anything else keeps it.
    static void takeUserIdText(const QString &text);
    // The page's back action: a desktop leaves only once it is signed in, a phone at once.
    void back();

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The title bar and the centred column below it, which the caller fills.
    QVBoxLayout *buildFrame(int spacing);
    void buildDesktop();
    void buildPhone();
    QCoro::Task<> showQrCode();
    QCoro::Task<> doneOrBack();
    // The main timer's poll may get the token while the page is open: the page then goes.
    void closeOnceSignedIn();

    QLineEdit *mUserId = nullptr;
    QLabel *mQrCode = nullptr;
    QTimer mTokenWatch;
    bool mSigningIn = false;
};
