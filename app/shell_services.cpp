#include "app/shell_services.h"

#include "app/feedback.h"
#include "app/update_prompt.h"
#include "chart/chart_pages.h"
#include "screens/pages.h"
#include "service/app_config.h"

void installShellServices()
{
    installWidgetFeedback();
    setUpdatePrompt(showUpdatePrompt);
    ChartPages &pages = chartPages();
    pages.openAccount = openAccount;
    pages.openDesktopApp = openDesktopApp;
}
