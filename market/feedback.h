#pragma once
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

// Shows the text in a snack bar at the bottom of the context's page; returns at once. A newer
// snack bar replaces one still shown on the same page.
void showToast(QWidget *context, const QString &text, int durationMs = 4000);

// A modal alert with a title, a text and one "Ok" button. It is opened without a nested event
// loop and the task completes when the alert has closed, by its button or otherwise.
QCoro::Task<> ackAlert(QWidget *context, const QString &title, const QString &text);

// True while an alert opened by ackAlert is showing: the home page is not the top route then.
[[nodiscard]] bool isAlertOpen();
