#include "platform/device_id.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "core/all_translations.h"
#include "core/async.h"
#include "service/appdata.h"
#include "service/sign_in.h"

QCoro::Task<QString> getDeviceId()
{
    AppData &app = appData();
    if (app.mDeviceID.isEmpty())
        app.mDeviceID = DeviceId::instance().get();
    // A copy: the task's result is moved from what is returned, and the field must keep it.
    co_return QString(app.mDeviceID);
}

void dropApiToken()
{
    AppData &app = appData();
    app.mToken.clear();
    if (isMobile()) {
        detach([]() -> QCoro::Task<> {
            co_await SecureStore::instance().write(QStringLiteral("api_token"), QString());
        }());
    }
    if (app.mHomeState)
        app.mHomeState->showToast(msgText("authen_required"));
}
