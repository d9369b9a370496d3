#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

class QLineEdit;
class QLabel;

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

Q_SIGNALS:
    void closeRequested();

private:
    void buildDesktop();
    void buildPhone();
    QCoro::Task<> doneOrBack(bool storePreference);

    QLineEdit *mUserId = nullptr;
};
