#pragma once
#include <QApplication>
#include <QString>

// The phones' program-wide error guard: an error that escapes an event handler or a detached
// task is printed and reported as a non-fatal error, and the program goes on. Desktops keep the
// platform's default handling.
class GuardedApplication : public QApplication
{
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

void installTopLevelErrorGuard();
void reportTopLevelError(const QString &error);

inline constexpr const char *kTopLevelErrorLine = "Caught an error at the top level";
