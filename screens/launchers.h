#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

// Ways out of the program to the support team, the product's pages and the share sheet.

// The body of the feedback mail: the request text, the system, and who is writing when known.
[[nodiscard]] QString feedbackMailBody();
[[nodiscard]] QUrl feedbackMailLink();

QCoro::Task<> launchEmail(QWidget *context);
void launchSkype();
void launchPrivacyPolicy();
void launchTermsOfService();
// Hands the invitation to the share sheet; on a desktop, says that it was copied.
void sharer(QWidget *context);
