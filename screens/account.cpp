/*
 * Lets the user sign in, reconnect or delete the account on a page that shows one of four views.
 * The feed connection, the token and the legacy flag, all in the shared app data, decide the view;
 * build() applies the decision, and typing or a change of the busy state leads back to it.
 * Sign-in, reconnection and deletion run as coroutines that can outlive the page, so they hold a
 * QPointer and test it before they use the page again after a wait. Once the server has accepted a
 * deletion, the secure store and the app data are reset before the view is chosen anew.
 */
#include "screens/account.h"

#include "platform/os_name.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/completion_handle.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/user_feedback.h"
#include "market/feed_send.h"
#include "service/appdata.h"
#include "screens/busy_indicator.h"
#include "screens/launchers.h"
#include "screens/log.h"
#include "screens/page_title_bar.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace {

// The first refused length: 99 characters are still taken, 100 bring up the alert in
// onEmailChanged.
constexpr int kEmailTooLong = 100;
// onPasswordChanged keeps at most this many characters; build() enables the login button from
// kPasswordMin characters on.
constexpr int kPasswordMax = 16;
constexpr int kPasswordMin = 6;
// Serves the width test in placeBlocks; the blocks themselves are not given this width.
constexpr int kBlockWidth = 340;
constexpr int kPhotoSize = 96;
constexpr int kBusyRadius = 30;
// The one error code for which showSignInError has a text of its own.
const QString kDifferentCredential =
    QStringLiteral("ERROR_ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL");

QString warningTitle()
{
    return QStringLiteral("⚠ ") + translated("caption", "error");
}

// txtStyle: headings and profile texts; txtNormalStyle: explanations.
QLabel *styledLabel(const QString &text, QWidget *parent, bool heading)
{
    auto *label = new QLabel(text, parent);
    // Display names and addresses pass through here, so a text that contains tags must appear
    // letter for letter and not be read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(heading ? 18 : 16);
    font.setBold(heading);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The page paints its background white whatever the system palette says, so the text colour
    // has to be fixed as well to stay readable.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(colours);
    return label;
}

QFrame *divider(QWidget *parent, int thickness)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(thickness);
    return line;
}

// Works through linkActivated: the href is a placeholder and the callback does the opening.
// Escaping keeps characters such as an ampersand in a translated text from being read as markup.
QLabel *linkLabel(const QString &text, QWidget *parent, std::function<void()> open)
{
    auto *label = new QLabel(
        QStringLiteral("<a href=\"#\" style=\"color:#1565c0;\">%1</a>").arg(text.toHtmlEscaped()),
        parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(label, &QLabel::linkActivated, label, [open = std::move(open)] { open(); });
    return label;
}

// The dark sign-in button of a provider.
QPushButton *providerButton(const QString &mark, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(mark + QStringLiteral("   ") + text, parent);
    button->setMinimumHeight(44);
    button->setMinimumWidth(260);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #202124; color: white; border-radius: 4px; font-size: 16px;"
        " padding: 0 16px; } QPushButton:pressed { background: #3c4043; }"));
    return button;
}

bool feedConnected()
{
    return appData().isFeedConnected();
}

// No stored provider counts as e-mail. After a provider sign-in the answer is false, and
// emailBlock then leaves its fields empty, since mPsw holds the provider's letter and not a
// password.
bool isEmailProvider()
{
    const auto &provider = appData().mProvider;
    return !provider || *provider == QLatin1String("E");
}

// The body of the /delacc request. It reads the address from the app data, so it must be built
// before resetDeletedAccount clears it.
QByteArray deletionBody()
{
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("email"), JsonNode::fromString(appData().mEmail));
    return writeJson(body).toUtf8();
}

// The same deletion told over the feed, as an object with cmd "delacc", the address and the user
// id. It too needs mEmail before the reset.
QString deletionCommand()
{
    JsonNode command = JsonNode::object();
    command.insert(QStringLiteral("cmd"), JsonNode::fromString(QStringLiteral("delacc")));
    command.insert(QStringLiteral("email"), JsonNode::fromString(appData().mEmail));
    command.insert(QStringLiteral("id"), JsonNode::fromString(appData().mUserId));
    return writeJson(command);
}

// Everything but "G" is named Apple; that holds because handleSignIn turns away letters other than
// "G" and "A" before an error can be shown.
QString providerName(const QString &provider)
{
    return provider == QLatin1String("G") ? QStringLiteral("Google") : QStringLiteral("Apple");
}

// The server has forgotten the account: the device forgets it too, whether the page is still
// there or not. The user id stays: it names the desktops linked to it.
QCoro::Task<> resetDeletedAccount()
{
    // Comes first because the command carries the address that is cleared further down.
    if (feedConnected())
        sendFeedText(deletionCommand());
    // The stored counterparts of the fields reset below. The text entries are overwritten with
    // empty values, and the two flags get the values that match mManualLogin true and
    // mLegacyAccSupport false.
    const std::pair<QString, QString> entries[] = {
        {QStringLiteral("email"), QString()},
        {QStringLiteral("psw"), QString()},
        {QStringLiteral("displayName"), QString()},
        {QStringLiteral("photoUrl"), QString()},
        {QStringLiteral("manualLogin"), QStringLiteral("1")},
        {QStringLiteral("api_token"), QString()},
        {QStringLiteral("legacyAccSupport"), QStringLiteral("0")},
    };
    // A refused write is logged and the loop goes on, so one failure does not keep the remaining
    // entries from being reset.
    for (const auto &[key, value] : entries) {
        if (!co_await SecureStore::instance().write(key, value))
            qCWarning(lcScreens) << "the secure store refused" << key;
    }
    // The sign-in kept the provider under the address itself: that entry goes with the account.
    const QString address = appData().mEmail;
    // The address is the key here, so an account without one has no entry to look for and the
    // store is not asked.
    if (!address.isEmpty() && !co_await SecureStore::instance().remove(address))
        qCWarning(lcScreens) << "the secure store kept the account's address entry";
    // The memory is cleared after the store, because the address entry above is found through
    // mEmail.
    AppData &app = appData();
    app.mEmail.clear();
    app.mPsw.clear();
    app.mDisplayName.clear();
    app.mPhotoUrl.clear();
    app.mToken.clear();
    app.mManualLogin = true;
    app.mLegacyAccSupport = false;
    app.logOut();
}

} // namespace

bool isValidEmail(const QString &text)
{
    static const QRegularExpression rule(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}$"));
    // The length is tested first, so the expression never runs on a text of more than 254
    // characters.
    return text.size() <= 254 && rule.match(text).hasMatch();
}

AccountState::AccountState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("account"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new PageTitleBar(translated("menu", "account"), this);
    connect(bar, &PageTitleBar::backRequested, this, &AccountState::closeRequested);
    layout->addWidget(bar);
    mScroll = new QScrollArea(this);
    mScroll->setObjectName(QStringLiteral("accountBody"));
    mScroll->setWidgetResizable(true);
    mScroll->setFrameShape(QFrame::NoFrame);
    mScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(mScroll, 1);
    // Belongs to no layout and is created after the other children, which puts it above them in
    // the stacking order.
    mBusy = new BusyIndicator(kBusyRadius, this);
    initState();
    // Has to come last: build() fills mScroll and drives mBusy, so both must exist by now.
    build();
}

void AccountState::initState()
{
    // An account without an address has an empty one.
    if (appData().mEmail.isNull())
        appData().mEmail = QLatin1String("");
}

// A live feed gives the profile, with or without a token. Without a feed, a held token gives the
// reconnect view; with neither, the legacy flag decides whether the e-mail form joins the provider
// buttons.
AccountState::View AccountState::chooseView()
{
    const AppData &app = appData();
    if (!feedConnected() && !app.mToken.isEmpty())
        return View::Reconnect;
    if (feedConnected())
        return View::Profile;
    return app.mLegacyAccSupport ? View::SignedOutWithForm : View::SignedOut;
}

// Runs on nearly every keystroke, so the widgets are made anew only when the kind of view changes;
// otherwise the fields would lose their text and cursor. The values in a view are therefore those
// read when it was made. The first call always makes one, as mView starts as None and chooseView
// never returns that.
void AccountState::build()
{
    const View view = chooseView();
    if (view != mView)
        makeView(view);
    if (mEmailLogin) {
        // Judged from the app data, not from the fields: with a valid address, a password of 5
        // characters leaves the button disabled and one of 6 enables it.
        mEmailLogin->setEnabled(isValidEmail(appData().mEmail) &&
                                appData().mPsw.size() >= kPasswordMin);
    }
    mBusy->setRunning(busy);
}

// Goes through build(), so the end of a sign-in both stops the indicator and shows the view that
// fits the new connection state.
void AccountState::setBusy(bool on)
{
    busy = on;
    build();
}

void AccountState::makeView(View view)
{
    mView = view;
    // The old button is deleted along with the old view. Unless emailBlock sets a new one, build()
    // must find null here and not a dangling pointer.
    mEmailLogin = nullptr;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("accountView"));
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(16, 16, 16, 16);
    mBlocks = new QBoxLayout(QBoxLayout::TopToBottom);
    mBlocks->setSpacing(24);
    outer->addLayout(mBlocks);
    outer->addStretch();
    switch (view) {
    case View::Reconnect:
        mBlocks->addWidget(reconnectView());
        break;
    case View::SignedOut:
        mBlocks->addWidget(socialBlock());
        break;
    case View::SignedOutWithForm:
        mBlocks->addWidget(socialBlock());
        mBlocks->addWidget(emailBlock());
        break;
    case View::Profile:
        mBlocks->addWidget(profileBlock());
        break;
    case View::None:
        break;
    }
    // Done once the body has its layout and blocks, as QScrollArea expects. mBlocks already points
    // into the new body, so nothing refers to the layout that goes away.
    mScroll->setWidget(body); // deletes the previous view
    placeBlocks();
}

void AccountState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBlocks();
}

void AccountState::placeBlocks()
{
    // A resize can arrive before the first view exists.
    if (!mBlocks)
        return;
    // Side by side when the page is wide enough for two blocks.
    const bool wide = width() >= 2 * kBlockWidth + 80 && mBlocks->count() > 1;
    // The threshold is 2 * 340 + 80 = 760 pixels: at 760 two blocks stand side by side, at 759 one
    // above the other. Only the signed-out view with the form has two.
    mBlocks->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

QWidget *AccountState::reconnectView()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("reconnectView"));
    auto *column = new QVBoxLayout(block);
    column->setSpacing(16);
    column->addSpacing(40);
    column->addWidget(styledLabel(translated("msg", "login_back"), block, false));
    auto *login = new QPushButton(translated("caption", "login"), block);
    login->setObjectName(QStringLiteral("reconnectButton"));
    QFont font = login->font();
    font.setPixelSize(16);
    login->setFont(font);
    connect(login, &QPushButton::clicked, this, [this] { detach(reconnect()); });
    column->addWidget(login, 0, Qt::AlignHCenter);
    return block;
}

QWidget *AccountState::socialBlock()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("socialBlock"));
    auto *column = new QVBoxLayout(block);
    column->setSpacing(14);
    column->addWidget(styledLabel(translated("msg", "not_logged_in"), block, true));
    // With the legacy flag the invitation speaks of signing in, without it of signing up.
    const bool legacy = appData().mLegacyAccSupport;
    auto *invite =
        styledLabel(translated("msg", legacy ? "signin_social" : "signup_social"), block, false);
    invite->setObjectName(QStringLiteral("socialInvite"));
    column->addWidget(invite);
    auto *google = providerButton(QStringLiteral("G"), translated("msg", "signin_google"), block);
    google->setObjectName(QStringLiteral("googleButton"));
    connect(google, &QPushButton::clicked, this, [this] { initiateSignIn(QStringLiteral("G")); });
    column->addWidget(google, 0, Qt::AlignHCenter);
    if (operatingSystemName() == QLatin1String("ios")) {
        auto *apple = providerButton(QStringLiteral(""), translated("msg", "signin_apple"), block);
        apple->setObjectName(QStringLiteral("appleButton"));
        connect(apple, &QPushButton::clicked, this,
                [this] { initiateSignIn(QStringLiteral("A")); });
        column->addWidget(apple, 0, Qt::AlignHCenter);
    } else {
        // As high as the minimum height of a provider button, so the block takes about the same
        // room where the Apple button is absent.
        column->addSpacing(44);
    }
    return block;
}

QWidget *AccountState::emailBlock()
{
    const AppData &app = appData();
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("emailBlock"));
    auto *column = new QVBoxLayout(block);
    column->setSpacing(10);
    column->addSpacing(16);
    column->addWidget(divider(block, 3));
    column->addWidget(styledLabel(translated("caption", "email"), block, true));
    auto *email = new QLineEdit(block);
    email->setObjectName(QStringLiteral("emailField"));
    email->setAlignment(Qt::AlignCenter);
    email->setPlaceholderText(translated("caption", "email_hint"));
    // Filled in before textChanged is connected, so showing the stored address does not count as
    // typing and onEmailChanged does not run. The password below follows the same order.
    if (isEmailProvider() && isValidEmail(app.mEmail))
        email->setText(app.mEmail);
    connect(email, &QLineEdit::textChanged, this, &AccountState::onEmailChanged);
    column->addWidget(email);
    column->addWidget(styledLabel(translated("caption", "psw"), block, true));
    auto *password = new QLineEdit(block);
    password->setObjectName(QStringLiteral("passwordField"));
    password->setAlignment(Qt::AlignCenter);
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(translated("caption", "psw_hint"));
    if (isEmailProvider())
        password->setText(app.mPsw);
    connect(password, &QLineEdit::textChanged, this, &AccountState::onPasswordChanged);
    column->addWidget(password);
    // Its enabled state is not set here: build() does that right after makeView returns.
    mEmailLogin = new QPushButton(translated("caption", "login"), block);
    mEmailLogin->setObjectName(QStringLiteral("emailLoginButton"));
    mEmailLogin->setMinimumWidth(160);
    connect(mEmailLogin, &QPushButton::clicked, this, [this] { detach(signInWithEmail()); });
    column->addWidget(mEmailLogin, 0, Qt::AlignHCenter);
    return block;
}

// Photo, name, address and user id each appear only when there is something to show, so an account
// with few details gets a shorter block and no empty lines.
QWidget *AccountState::profileBlock()
{
    const AppData &app = appData();
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("profileBlock"));
    auto *column = new QVBoxLayout(block);
    column->setSpacing(10);
    column->addWidget(styledLabel(QStringLiteral("Welcome"), block, true));
    if (!app.mPhotoUrl.isEmpty())
        column->addWidget(photo(), 0, Qt::AlignHCenter);
    if (!app.mDisplayName.isEmpty())
        column->addWidget(styledLabel(app.mDisplayName, block, true));
    // After an Apple sign-in without an address, mEmail holds the provider's user identifier; this
    // test keeps that from being shown as an address.
    if (isValidEmail(app.mEmail))
        column->addWidget(styledLabel(app.mEmail, block, true));
    if (!app.mUserId.isEmpty()) {
        auto *id = styledLabel(QStringLiteral("UserID:12") + app.mUserId, block, true);
        id->setObjectName(QStringLiteral("userIdText"));
        // Lets the user select the id and copy it.
        id->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(id);
    }
    column->addWidget(divider(block, 1));
    auto *links = new QHBoxLayout;
    links->addStretch();
    auto *terms = linkLabel(translated("menu", "terms"), block, [] { launchTermsOfService(); });
    terms->setObjectName(QStringLiteral("termsLink"));
    links->addWidget(terms);
    auto *andText = new QLabel(translated("msg", "and"), block);
    andText->setTextFormat(Qt::PlainText);
    links->addWidget(andText);
    auto *privacy = linkLabel(translated("menu", "privacy"), block, [] { launchPrivacyPolicy(); });
    privacy->setObjectName(QStringLiteral("privacyLink"));
    links->addWidget(privacy);
    links->addStretch();
    column->addLayout(links);
    column->addWidget(divider(block, 1));
    column->addWidget(styledLabel(translated("msg", "del_acc"), block, false));
    auto *remove = new QPushButton(translated("caption", "del_acc"), block);
    remove->setObjectName(QStringLiteral("deleteButton"));
    connect(remove, &QPushButton::clicked, this, [this] { detach(deleteAccount()); });
    column->addWidget(remove, 0, Qt::AlignHCenter);
    return block;
}

// Returns at once with an empty label of fixed size, and the picture is filled in when the
// download ends. The fixed size keeps the text below from jumping.
QWidget *AccountState::photo()
{
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("photo"));
    picture->setFixedSize(kPhotoSize, kPhotoSize);
    picture->setAlignment(Qt::AlignCenter);
    // A child of the label, so replacing the view also ends a download that is still running.
    auto *network = new QNetworkAccessManager(picture);
    QNetworkReply *reply = network->get(QNetworkRequest(QUrl(appData().mPhotoUrl)));
    QPointer<QLabel> target(picture);
    // The label is the context object: once it is gone, this handler is not called.
    connect(reply, &QNetworkReply::finished, picture, [reply, target] {
        reply->deleteLater();
        QPixmap image;
        // A failed download, or data that is no readable image, leaves the label empty without a
        // message. The aspect ratio is kept: 200 by 100 pixels become 96 by 48.
        if (target && reply->error() == QNetworkReply::NoError &&
            image.loadFromData(reply->readAll()))
            target->setPixmap(image.scaled(kPhotoSize, kPhotoSize, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
    });
    return picture;
}

// Normalises what is typed before it reaches the app data and leaves the field itself as the user
// wrote it. A text that is too long goes no further than the alert.
void AccountState::onEmailChanged(const QString &text)
{
    if (text.size() >= kEmailTooLong) {
        // Further keystrokes while the alert is open must not stack up more alerts; the flag is
        // lowered once this one is acknowledged.
        if (mTooLongShown)
            return;
        mTooLongShown = true;
        QPointer<AccountState> self(this);
        // The lambda captures nothing and takes the page as a parameter: parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // first suspension.
        detach([](QPointer<AccountState> page) -> QCoro::Task<> {
            co_await ackAlert(page, warningTitle(), translated("msg", "too_long"));
            if (page)
                page->mTooLongShown = false;
        }(self));
        return;
    }
    const QString address = text.trimmed().toLower();
    if (isValidEmail(address))
        appData().mEmail = address;
    build();
}

void AccountState::onPasswordChanged(const QString &text)
{
    // Trimmed before it is cut, so outer spaces do not use up any of the 16 characters.
    appData().mPsw = text.trimmed().left(kPasswordMax);
    build();
}

QCoro::Task<> AccountState::signInWithEmail()
{
    QPointer<AccountState> self(this);
    setBusy(true);
    co_await appData().authenV8(this, QStringLiteral("E"), this);
    // A successful sign-in has closed the page.
    if (self)
        setBusy(false);
}

// Wraps handleSignIn for the buttons: the busy state spans the whole attempt and is lifted on
// success, failure and cancel alike, provided the page still exists.
void AccountState::initiateSignIn(const QString &provider)
{
    setBusy(true);
    // Page and letter are passed as parameters, not captured, so that they live in the coroutine's
    // frame for as long as it runs.
    detach([](QPointer<AccountState> page, QString letter) -> QCoro::Task<> {
        co_await page->handleSignIn(letter);
        if (page)
            page->setBusy(false);
    }(QPointer<AccountState>(this), provider));
}

QCoro::Task<SocialAccount> AccountState::handleGoogleSignIn()
{
    co_return co_await SocialSignIn::instance().signInWithGoogle();
}

// Asks the provider first, then copies its account into the app data and lets authenV8 sign in
// with it. The provider's letter is taken by value, since the caller's string may be gone after
// the first wait.
QCoro::Task<int> AccountState::handleSignIn(QString provider)
{
    QPointer<AccountState> self(this);
    AppData &app = appData();
    // An unknown letter is turned away before any shared data is changed.
    if (provider != QLatin1String("G") && provider != QLatin1String("A"))
        co_return kFailed;
    // For a provider sign-in its letter takes the place of the password. Setting mProvider with it
    // is what makes isEmailProvider false.
    app.mPsw = provider;
    app.mProvider = provider;
    SocialAccount account;
    // Carries the exception's text out of the handler, because C++ does not allow co_await inside
    // a catch block and the alert has to be awaited.
    std::optional<QString> failure;
    try {
        if (provider == QLatin1String("G"))
            account = co_await handleGoogleSignIn();
        else
            account = co_await SocialSignIn::instance().signInWithApple();
    } catch (const std::exception &e) {
        failure = QString::fromStdString(e.what());
    }
    if (failure) {
        if (self)
            co_await self->showSignInError(provider, QString(), *failure);
        co_return kFailed;
    }
    // Not ok and without a code means that there is nothing to report, so no alert appears.
    // Google's case counts as cancelled, Apple's as failed.
    if (!account.ok && account.errorCode.isEmpty())
        co_return provider == QLatin1String("G") ? kCancelled : kFailed;
    if (!account.ok) {
        if (self)
            co_await self->showSignInError(provider, account.errorCode, QString());
        co_return kFailed;
    }
    if (provider == QLatin1String("G")) {
        app.mEmail = account.email;
        app.mDisplayName = account.displayName;
        app.mPhotoUrl = account.photoUrl;
    } else {
        // Apple may hand over no address; its user identifier then stands in, so mEmail is not
        // always an e-mail address.
        app.mEmail = account.email.isEmpty() ? account.userIdentifier : account.email;
        app.mDisplayName = account.givenName + account.familyName;
        app.mPhotoUrl.clear();
    }
    // The sign-in goes on even if the page was closed during the provider's dialog. self.data() is
    // null in that case, where "this" would dangle.
    co_await app.authenV8(self.data(), provider, self.data());
    co_return kSignedIn;
}

// handleSignIn passes either a code or an exception's message and leaves the other empty; a code
// takes precedence.
QCoro::Task<> AccountState::showSignInError(QString provider, QString code, QString message)
{
    if (code == kDifferentCredential) {
        co_await ackAlert(this, warningTitle(),
                          providerName(provider) + translated("msg", "login_err_same_email") +
                              QLatin1Char('\n') + code);
        co_return;
    }
    const QString title = providerName(provider) + QLatin1Char(' ') + warningTitle();
    co_await ackAlert(this, title,
                      translated("msg", "login_error") + QStringLiteral(":\n") +
                          (code.isEmpty() ? message : code));
}

// Tries to restore the session, then judges the result by the feed connection and not by a return
// value: connected asks for the page to be closed, not connected shows an alert.
QCoro::Task<> AccountState::reconnect()
{
    QPointer<AccountState> self(this);
    AppData &app = appData();
    // The reconnect view is chosen when a token is held, but the token is read again here, since
    // it may have been cleared while the view was showing.
    if (!app.mToken.isEmpty())
        co_await app.logIn(this);
    else
        co_await app.authenV8(this, app.mProvider.value_or(QString()), this);
    appData().mManualLogin = false;
    // The flag in memory changes on every platform, the stored copy only on mobile ones. A refused
    // write is logged and does not stop the reconnection.
    if (isMobile()) {
        const bool stored = co_await SecureStore::instance().write(QStringLiteral("manualLogin"),
                                                                   QStringLiteral("0"));
        if (!stored)
            qCWarning(lcScreens) << "the secure store refused manualLogin";
    }
    if (feedConnected()) {
        appData().mAuthenLoginCounter = 0;
        if (self)
            Q_EMIT self->closeRequested();
        co_return;
    }
    if (self)
        co_await ackAlert(self, warningTitle(), translated("msg", "login_error"));
}

// Shows the question without blocking the event loop and resumes when the box has gone. Anything
// but a click on the delete button, closing the box included, gives false.
QCoro::Task<bool> AccountState::confirmDeletion()
{
    auto *box = new QMessageBox(QMessageBox::Warning, translated("caption", "del_acc"),
                                translated("msg", "confirm_del_acc"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("confirmDeletion"));
    box->setInformativeText(appData().mEmail);
    QPushButton *remove =
        box->addButton(translated("caption", "del_acc"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDeleteButton"));
    box->addButton(translated("caption", "cancel"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelDeleteButton"));
    box->setDefaultButton(QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto closed = CompletionHandle::create();
    // Shared between the click handler and this coroutine, so the answer can still be read after
    // the box has deleted itself.
    auto confirmed = std::make_shared<bool>(false);
    // A click is reported before finished, so the answer is in place when the wait ends.
    connect(box, &QMessageBox::buttonClicked, box,
            [confirmed, remove](QAbstractButton *button) { *confirmed = button == remove; });
    connect(box, &QDialog::finished, closed.get(), [closed] { closed->complete(true); });
    // Covers a box that is deleted with its page and never finishes; the coroutine would otherwise
    // wait forever. After a normal close both signals arrive, so complete() is called twice.
    connect(box, &QObject::destroyed, closed.get(), [closed] { closed->complete(true); });
    box->open();
    co_await closed->waitFor(std::chrono::milliseconds(-1));
    co_return *confirmed;
}

// The server comes first and the device second: a request that gets no answer, or a status other
// than 200, leaves the stored account and the app data as they were.
QCoro::Task<> AccountState::deleteAccount()
{
    QPointer<AccountState> self(this);
    // The order matters: the page is tested after the wait, because it may have been closed while
    // the question was open.
    if (!co_await confirmDeletion() || !self)
        co_return;
    const HttpReply reply =
        co_await postJson(appData().mServerHost, QStringLiteral("/delacc"), deletionBody(),
                          appData().mToken, std::nullopt, {}, kStatusReplyBytes);
    if (!reply.answered()) {
        if (self)
            co_await ackAlert(self, QStringLiteral("Exception"), reply.errorText);
        co_return;
    }
    if (reply.status != 200) {
        if (self)
            co_await ackAlert(self, QStringLiteral("Server error ") + QString::number(reply.status),
                              QStringLiteral("Please try again later"));
        co_return;
    }
    // Not tied to the page: the server has deleted the account by now, so the local reset must run
    // even if the page was closed meanwhile.
    co_await resetDeletedAccount();
    // With the token and the legacy flag cleared, the view without the form comes up once the feed
    // is disconnected.
    if (self)
        self->build();
}
