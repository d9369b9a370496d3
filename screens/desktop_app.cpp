#include "screens/desktop_app.h"

#include "core/all_translations.h"
#include "service/appdata.h"
#include "core/async.h"
#include "core/desktop_codec.h"
#include "core/http_client.h"
#include "core/user_feedback.h"
#include "platform/os_name.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "screens/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QVBoxLayout>

#include <qrencode.h>

namespace {

QString tr_(const char *section, const char *key)
{
    return allTranslations().text(QString::fromLatin1(section), QString::fromLatin1(key));
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

bool isWholeNumber(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

} // namespace

QString desktopQrCode(const QString &deviceId, const QString &osName)
{
    return generateMd5(deviceId) + osName.toLower().left(3);
}

QImage qrCodeImage(const QString &text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    const int width = code->width;
    const int border = 4;
    QImage image((width + 2 * border) * scale, (width + 2 * border) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                painter.fillRect((x + border) * scale, (y + border) * scale, scale, scale, Qt::black);
    painter.end();
    QRcode_free(code);
    return image;
}

DesktopAppState::DesktopAppState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopApp"));
    setWindowTitle(tr_("caption", "desktop_app_auth"));
    if (isMobile()) {
        buildPhone();
    } else {
        // Each opening restarts the main timer's sign-in polling from now.
        appData().mDesktopLoginTick = appData().mTick;
        buildDesktop();
    }
}

void DesktopAppState::takeUserIdText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("12")) && isWholeNumber(trimmed))
        appData().mUserId = trimmed.mid(2);
}

void DesktopAppState::buildDesktop()
{
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(boldLabel(tr_("caption", "desktop_app_auth"), this));
    layout->addWidget(boldLabel(tr_("msg", "enter_userid"), this));
    mUserId = new QLineEdit(this);
    mUserId->setObjectName(QStringLiteral("userIdField"));
    mUserId->setAlignment(Qt::AlignCenter);
    mUserId->setPlaceholderText(tr_("msg", "userid_hint"));
    mUserId->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), mUserId));
    mUserId->setText(QStringLiteral("12") + appData().mUserId);
    connect(mUserId, &QLineEdit::textChanged, this, &DesktopAppState::takeUserIdText);
    layout->addWidget(mUserId, 0, Qt::AlignHCenter);
    layout->addWidget(boldLabel(tr_("msg", "scan_qr"), this));
    auto *qr = new QLabel(this);
    qr->setObjectName(QStringLiteral("qrCode"));
    qr->setPixmap(QPixmap::fromImage(qrCodeImage(desktopQrCode(appData().mDeviceID, operatingSystemName()))));
    qr->setAlignment(Qt::AlignCenter);
    layout->addWidget(qr);
    auto *done = new QPushButton(tr_("msg", "done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QPushButton::clicked, this, [this] { detach(doneOrBack(true)); });
    layout->addWidget(done, 0, Qt::AlignHCenter);
    auto *back = new QPushButton(QStringLiteral("←"), this);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, [this] { detach(doneOrBack(false)); });
    layout->insertWidget(0, back, 0, Qt::AlignLeft);
    layout->addStretch();
    mUserId->setFocus();
}

void DesktopAppState::buildPhone()
{
    auto *layout = new QVBoxLayout(this);
    auto *back = new QPushButton(QStringLiteral("←"), this);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &DesktopAppState::closeRequested);
    layout->addWidget(back, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addWidget(boldLabel(tr_("msg", "to_scan"), this));
    auto *scanButton = new QPushButton(tr_("msg", "scan"), this);
    scanButton->setObjectName(QStringLiteral("scanButton"));
    connect(scanButton, &QPushButton::clicked, this, [this] { detach(scan()); });
    layout->addWidget(scanButton, 0, Qt::AlignHCenter);
    auto *note = new QLabel(tr_("msg", "cam_warn"), this);
    QFont font = note->font();
    font.setItalic(true);
    font.setPixelSize(11);
    note->setFont(font);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
}

QCoro::Task<> DesktopAppState::doneOrBack(bool storePreference)
{
    QPointer<DesktopAppState> self(this);
    const bool signedIn = co_await tryAuthenDesktop();
    if (!self || !signedIn)
        co_return;
    if (storePreference)
        QSettings().setValue(QStringLiteral("userId"), appData().mUserId);
    Q_EMIT closeRequested();
}

QCoro::Task<bool> DesktopAppState::tryAuthenDesktop()
{
    QPointer<DesktopAppState> self(this);
    AppData &app = appData();
    if (app.mUserId.isEmpty()) {
        showToast(this, tr_("msg", "empty_userid"));
        co_return false;
    }
    if (!isWholeNumber(app.mUserId)) {
        showToast(this, tr_("msg", "invalid_userid"));
        co_return false;
    }
    co_await app.authenDesktop(this);
    if (appData().mToken.isEmpty()) {
        if (self)
            showToast(self, QStringLiteral("login failed"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> DesktopAppState::scan()
{
    QPointer<DesktopAppState> self(this);
    const QrScanner::Result result = co_await QrScanner::instance().scan();
    if (!self)
        co_return;
    if (result.outcome == QrScanner::Outcome::NoPermission) {
        showToast(this, QStringLiteral("Need camera permission!"));
        co_return;
    }
    if (result.outcome != QrScanner::Outcome::Scanned)
        co_return;
    const QString text = result.text;
    if (text.toLower().contains(QLatin1String("error"))) {
        showToast(this, text);
        co_return;
    }
    if (text.size() != 35) {
        showToast(this, QStringLiteral("invalid QR code"));
        co_return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("desktop_id"), text.left(32));
    body.insert(QStringLiteral("desktop_os"), text.mid(32));
    // Member order matters to the server: "desktop_id" sorts before "desktop_os".
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpReply reply =
        co_await postJson(appData().mServerHost, QStringLiteral("/setdesktopid"), json, appData().mToken);
    if (!self)
        co_return;
    if (!reply.answered()) {
        showToast(this, reply.errorText);
    } else if (reply.status == 200) {
        appData().mShowDekstopTip = 0;
        Q_EMIT closeRequested();
        co_return;
    } else {
        showToast(this, QString::fromUtf8(reply.body), 5000);
    }
    update();
}
