#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

// The optional-update dialog: "update now" opens the link, "later" only closes it.
QCoro::Task<> showUpdatePrompt(QPointer<QWidget> context, QString link);
