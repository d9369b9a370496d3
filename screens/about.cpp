/*
 * Builds the About page once, in the constructor: a title bar above a scrolling column of items
 * that buildAboutWidgets returns from top to bottom. The items are made without a parent and
 * become children of the scrolled body when the column takes them. Paragraphs wrap over the full
 * width, while the version card and the support links keep their own width. Tapping a link runs
 * the callback it was made with, and the bar's back signal is passed on as closeRequested, so
 * whoever opened the page must close it.
 */
#include "screens/about.h"

#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "core/settings.h"
#include "service/appdata.h"
#include "screens/launchers.h"
#include "screens/page_title_bar.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

// txtStyleTitle: the version line.
void styleTitle(QLabel *label)
{
    QFont font = label->font();
    font.setPixelSize(24);
    font.setBold(true);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x80));
    label->setPalette(colours);
}

// Word wrap doubles as a marker: the AboutState constructor tests it to decide which items get the
// whole width of the column.
QLabel *paragraph(const QString &text, bool bold = false, bool italic = false)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    return label;
}

// The href is a mere placeholder. The label does not open links by itself, so a click or a key
// press emits linkActivated, which runs the callback. The text is escaped because the label reads
// rich text: an ampersand or angle bracket would otherwise be taken as markup.
QLabel *supportLink(const QString &name, const QString &text, std::function<void()> open)
{
    auto *label = new QLabel(
        QStringLiteral("<a href=\"#\" style=\"color:#1565c0;\">%1</a>").arg(text.toHtmlEscaped()));
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    // With the label as context, the connection and the callback it holds end with the label.
    QObject::connect(label, &QLabel::linkActivated, label, [open = std::move(open)] { open(); });
    return label;
}

QWidget *versionCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("versionCard"));
    // The selector names this one frame, so the white background and the rounded corners do not
    // spread to the version label inside it.
    card->setStyleSheet(QStringLiteral("#versionCard { background: white; border-radius: 4px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(16); // the raised look of elevation 8
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 90));
    card->setGraphicsEffect(shadow);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    // Without a known package version the line ends after the "v".
    auto *version =
        new QLabel(QStringLiteral("Tarnwell v") + appData().mPackageVersion.value_or(QString()));
    version->setObjectName(QStringLiteral("versionLine"));
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignCenter);
    styleTitle(version);
    layout->addWidget(version);
    return card;
}

} // namespace

AboutState::AboutState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("about"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new PageTitleBar(translated("menu", "about"), this);
    connect(bar, &PageTitleBar::backRequested, this, &AboutState::closeRequested);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(14);
    // Ownership passes item by item: addWidget gives each one to body, which the scroll area owns
    // in turn.
    for (QWidget *item : buildAboutWidgets()) {
        // Texts take the whole width and centre their lines; the card and the links stay narrow.
        const bool wraps = qobject_cast<QLabel *>(item) && static_cast<QLabel *>(item)->wordWrap();
        // An empty alignment lets the item fill the column's width, which wrapping needs;
        // AlignHCenter holds it at its preferred size in the middle.
        column->addWidget(item, 0, wraps ? Qt::Alignment() : Qt::AlignHCenter);
    }
    // Takes the spare height on a tall page, so the items stay together at the top.
    column->addStretch();
    // Set after the layout is in place, as QScrollArea needs to size and show the content
    // properly.
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
}

QList<QWidget *> AboutState::buildAboutWidgets()
{
    // A local copy, which the link's callback captures by value because it runs long after this
    // method has returned.
    const QString site = Settings::productWebSite();
    return {
        versionCard(),
        paragraph(QStringLiteral("Tarnwell provides realtime data for all Vietnam stocks, major "
                                 "World stocks, forex and indices with big-data analytics")),
        paragraph(QStringLiteral("Chúng tôi cung cấp dữ liệu giao dịch thời gian thực và phân tích "
                                 "thị trường bằng dữ liệu lớn cùng với trí tuệ nhân tạo")),
        paragraph(QStringLiteral("OS: iOS, Android, MacOS, Windows"), true),
        paragraph(QStringLiteral("Multiple chart windows in all devices/ hỗ trợ nhiều cửa sổ chart "
                                 "trên mọi thiết bị")),
        paragraph(QStringLiteral("Technical support/ Hỗ trợ kỹ thuật:"), false, true),
        // Opened at once: whether it could be opened is neither asked first nor reported.
        supportLink(QStringLiteral("siteLink"), site,
                    [site] { UrlOpener::instance().open(QUrl(site)); }),
        supportLink(QStringLiteral("emailLink"),
                    QStringLiteral("email: ") + Settings::supportEmail(),
                    [this] { detach(launchEmail(this)); }),
        supportLink(QStringLiteral("skypeLink"),
                    QStringLiteral("Skype: ") + Settings::supportSkype(), [] { launchSkype(); }),
    };
}
