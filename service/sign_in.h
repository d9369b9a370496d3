#pragma once
#include <QString>

struct HttpReply;
#include <QCoro/QCoroTask>

// The device identifier, asked of the platform once per run ("" when it gives none).
QCoro::Task<QString> getDeviceId();

// The server refused the API token: forget it (also in the phone's secure store) and tell the
// user that a sign-in is needed; the main timer then signs in again.
void dropApiToken();

// The account id of a sign-in reply as its decimal text; throws std::runtime_error when the
// reply holds no whole, non-negative 64-bit id.
[[nodiscard]] QString userIdOf(const HttpReply &reply);
