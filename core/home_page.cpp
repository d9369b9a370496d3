/*
 * Builds the home page widget, registers it in AppData and shows messages as toasts over itself.
 */
#include "core/home_page.h"

#include "core/appdata.h"
#include "market/feedback.h"

#include <QLabel>
#include <QVBoxLayout>

MyHomePageState::MyHomePageState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homePage"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Tarnwell"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // Held as a QPointer, so it reads as null once the page is destroyed; a later page would
    // replace this one.
    appData().mHomeState = this;
}

MyHomePageState::~MyHomePageState() = default;

void MyHomePageState::showToast(const QString &text, int durationMs)
{
    ::showToast(this, text, durationMs);
}

void MyHomePageState::showBanner(const QString &text)
{
    ::showToast(this, text, 4000);
}

void MyHomePageState::refresh()
{
    // Only schedules a repaint; calls made before it happens merge into one.
    update();
}

void MyHomePageState::refreshChartWindows()
{
    update();
}

bool MyHomePageState::isCurrent() const
{
    return isVisible() && !isAlertOpen();
}

QCoro::Task<> MyHomePageState::writeSettings()
{
    co_return;
}

QCoro::Task<> MyHomePageState::parseSymListData()
{
    co_return;
}
