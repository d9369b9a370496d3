/*
 * Builds the sign-in page in one of two forms. A desktop shows a QR code, takes a user id and asks
 * for a token, while a timer watches the shared AppData in case the token arrives by another
 * route. A phone scans such a code, splits it and posts the two parts to the server. Both forms
 * leave by emitting closeRequested(). The coroutines keep a QPointer to the page, because it may
 * be destroyed while they wait, and test it before touching members again.
 */
#include "screens/desktop_app.h"

#include "platform/os_name.h"
#include "platform/platform.h"
#include "platform/qr_scanner.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/readers/app_conf_text.h"
#include "core/readers/desktop_codec.h"
#include "core/user_feedback.h"
#include "service/appdata.h"
#include "service/sign_in.h"
#include "screens/page_title_bar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <qrencode.h>

namespace {

constexpr int kReplyToastMs = 5000;
// "12" and the digits of a 64-bit id: the field never needs more.
constexpr int kUserIdFieldLength = 19;
constexpr auto kTokenWatchInterval = std::chrono::milliseconds(250);

QLabel *centredLabel(const QString &text, QWidget *parent, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

bool isWholeNumber(const QString &text)
{
    return parseDecimal(text).has_value();
}

// The body of "/setdesktopid": the member order is the server's.
QByteArray pairingBody(const QString &code)
{
    // The cut at 32 mirrors desktopQrCode(), which puts the digest first and the system's letters
    // after it; the two must change together.
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("desktop_id"), JsonNode::fromString(code.left(32)));
    body.insert(QStringLiteral("desktop_os"), JsonNode::fromString(code.mid(32)));
    return writeJson(body).toUtf8();
}

} // namespace

QString desktopQrCode(const QString &deviceId, const QString &osName)
{
    // "Windows" becomes "win". With the 32 characters of the digest that makes the 35 that scan()
    // insists on, so a system name shorter than three letters would give a code it refuses.
    return generateMd5(deviceId) + osName.toLower().left(3);
}

QImage qrCodeImage(const QString &text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the text. It returns null
    // when it can't encode, an empty text included, and the caller then gets a null image.
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    const int width = code->width;
    // Four light modules on each side are the quiet zone scanners need. A code 29 modules wide at
    // scale 6 gives (29 + 8) * 6 = 222 pixels.
    const int border = 4;
    QImage image((width + 2 * border) * scale, (width + 2 * border) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The modules lie row by row, one byte each, and only the lowest bit says whether a module is
    // dark.
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                painter.fillRect((x + border) * scale, (y + border) * scale, scale, scale,
                                 Qt::black);
    // Ended by hand because the painter's destructor would run only after the image has been
    // handed to the caller.
    painter.end();
    QRcode_free(code);
    return image;
}

DesktopAppState::DesktopAppState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopApp"));
    setWindowTitle(translated("caption", "desktop_app_auth"));
    setAutoFillBackground(true);
    if (isMobile()) {
        buildPhone();
        return;
    }
    // Each opening restarts the main timer's sign-in polling from now.
    appData().mDesktopLoginTick = appData().mTick;
    buildDesktop();
    // A page opened with a token already held must not watch for one, or the first tick would
    // close it.
    if (appData().mToken.isEmpty()) {
        mTokenWatch.setInterval(kTokenWatchInterval);
        connect(&mTokenWatch, &QTimer::timeout, this, &DesktopAppState::closeOnceSignedIn);
        mTokenWatch.start();
    }
}

void DesktopAppState::takeUserIdText(const QString &text)
{
    // "12345" stores "345" and "12" alone stores an empty id, while "1" or "13345" leaves the
    // previous id in place.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("12")) && isWholeNumber(trimmed))
        appData().mUserId = trimmed.mid(2);
}

QVBoxLayout *DesktopAppState::buildFrame(int spacing)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new PageTitleBar(translated("caption", "desktop_app_auth"), this);
    connect(bar, &PageTitleBar::backRequested, this, &DesktopAppState::back);
    layout->addWidget(bar);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(spacing);
    layout->addLayout(column, 1);
    // This stretch and the one each caller adds at the end centre the contents vertically between
    // them.
    column->addStretch();
    return column;
}

void DesktopAppState::buildDesktop()
{
    QVBoxLayout *column = buildFrame(12);
    column->addWidget(centredLabel(translated("msg", "enter_userid"), this, true));
    mUserId = new QLineEdit(this);
    mUserId->setObjectName(QStringLiteral("userIdField"));
    mUserId->setAlignment(Qt::AlignCenter);
    mUserId->setMinimumWidth(220);
    mUserId->setMaxLength(kUserIdFieldLength);
    mUserId->setPlaceholderText(translated("msg", "userid_hint"));
    mUserId->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), mUserId));
    // Filled before the signal is connected, so showing the stored id doesn't run
    // takeUserIdText().
    mUserId->setText(QStringLiteral("12") + appData().mUserId);
    connect(mUserId, &QLineEdit::textChanged, this, &DesktopAppState::takeUserIdText);
    column->addWidget(mUserId, 0, Qt::AlignHCenter);
    column->addWidget(centredLabel(translated("msg", "scan_qr"), this, true));
    mQrCode = new QLabel(this);
    mQrCode->setTextFormat(Qt::PlainText);
    mQrCode->setObjectName(QStringLiteral("qrCode"));
    mQrCode->setAlignment(Qt::AlignCenter);
    column->addWidget(mQrCode);
    // Started only once mQrCode exists, since the coroutine writes to that label. The label stays
    // blank until the device identifier is known.
    detach(showQrCode());
    auto *done = new QPushButton(translated("msg", "done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QPushButton::clicked, this, [this] { detach(doneOrBack()); });
    column->addWidget(done, 0, Qt::AlignHCenter);
    column->addStretch();
    mUserId->setFocus();
}

QCoro::Task<> DesktopAppState::showQrCode()
{
    QPointer<DesktopAppState> self(this);
    const QString deviceId = co_await getDeviceId();
    if (!self)
        co_return;
    mQrCode->setPixmap(
        QPixmap::fromImage(qrCodeImage(desktopQrCode(deviceId, operatingSystemName()))));
}

void DesktopAppState::buildPhone()
{
    QVBoxLayout *column = buildFrame(16);
    column->addWidget(centredLabel(translated("msg", "to_scan"), this, true));
    auto *scanButton = new QPushButton(QStringLiteral("▣  ") + translated("msg", "scan"), this);
    scanButton->setObjectName(QStringLiteral("scanButton"));
    connect(scanButton, &QPushButton::clicked, this, [this] { detach(scan()); });
    column->addWidget(scanButton, 0, Qt::AlignHCenter);
    auto *note = centredLabel(translated("msg", "cam_warn"), this, false);
    note->setObjectName(QStringLiteral("camWarn"));
    QFont font = note->font();
    font.setItalic(true);
    font.setPixelSize(11);
    note->setFont(font);
    column->addWidget(note);
    column->addStretch();
}

void DesktopAppState::back()
{
    // On a desktop, back does the same as the done button: it tries to sign in, and a failed
    // attempt leaves the page open with a toast.
    if (isMobile())
        Q_EMIT closeRequested();
    else
        detach(doneOrBack());
}

void DesktopAppState::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesktopAppState::closeOnceSignedIn()
{
    // A done or back under way closes the page itself.
    if (appData().mToken.isEmpty() || mSigningIn)
        return;
    // Stopped before the signal, so that a page which isn't destroyed at once doesn't ask to close
    // again at the next tick.
    mTokenWatch.stop();
    Q_EMIT closeRequested();
}

QCoro::Task<> DesktopAppState::doneOrBack()
{
    QPointer<DesktopAppState> self(this);
    // While this is set closeOnceSignedIn() holds back, so a token that arrives during the wait
    // closes the page once, from here. After a failure it is cleared and the watch goes on.
    mSigningIn = true;
    const bool signedIn = co_await tryAuthenDesktop();
    if (!self)
        co_return;
    mSigningIn = false;
    if (!signedIn)
        co_return;
    mTokenWatch.stop();
    Q_EMIT closeRequested();
}

QCoro::Task<bool> DesktopAppState::tryAuthenDesktop()
{
    QPointer<DesktopAppState> self(this);
    AppData &app = appData();
    if (app.mUserId.isEmpty()) {
        showToast(this, translated("msg", "empty_userid"));
        co_return false;
    }
    if (!isWholeNumber(app.mUserId)) {
        showToast(this, translated("msg", "invalid_userid"));
        co_return false;
    }
    co_await app.authenDesktop(this);
    // Success is read from the shared token, not from a result of the call. It is therefore still
    // reported correctly when the page has gone; only the toast needs the page.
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
        update();
        co_return;
    }
    if (result.outcome != QrScanner::Outcome::Scanned) {
        update();
        co_return;
    }
    const QString text = result.text;
    // Tested before the length, so that an error message that happens to be 35 characters long is
    // shown and not sent as a code.
    if (text.toLower().contains(QLatin1String("error"))) {
        showToast(this, text);
        co_return;
    }
    // 32 characters of digest and 3 of the system name, as desktopQrCode() builds them.
    if (text.size() != 35) {
        showToast(this, QStringLiteral("invalid QR code"));
        co_return;
    }
    const HttpReply reply =
        co_await postJson(appData().mServerHost, QStringLiteral("/setdesktopid"), pairingBody(text),
                          appData().mToken, std::nullopt, {}, kStatusReplyBytes);
    if (!self)
        co_return;
    // Only status 200 closes the page. No answer shows the transport's error, any other status
    // shows the server's own text for five seconds, and the page stays open for another scan.
    if (!reply.answered()) {
        showToast(this, reply.errorText);
    } else if (reply.status == 200) {
        appData().mShowDekstopTip = 0;
        Q_EMIT closeRequested();
        co_return;
    } else {
        showToast(this, reply.text(), kReplyToastMs);
    }
    update();
}
