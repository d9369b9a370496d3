#pragma once
#include <QWidget>

#include <functional>

// The pages a chart window opens that belong to the screens above the charts (the account
// screen, the desktop sign-in). The shell installs the openers; until it has, nothing opens.
struct ChartPages
{
    std::function<QWidget *()> openAccount;
    std::function<QWidget *()> openDesktopApp;
};

[[nodiscard]] ChartPages &chartPages();
