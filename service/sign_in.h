#pragma once
#include <QString>
#include <QCoro/QCoroTask>

// The device identifier, asked of the platform once per run ("" when it gives none).
QCoro::Task<QString> getDeviceId();

// The server refused the API token: forget it (also in the phone's secure store) and tell the
// user that a sign-in is needed; the main timer then signs in again.
void dropApiToken();
