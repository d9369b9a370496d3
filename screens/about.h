#pragma once
#include <QWidget>

class QLabel;

// The About page: the program's version, what it offers, and the ways to technical support.
class About
{
};

class AboutState : public QWidget
{
    Q_OBJECT
public:
    explicit AboutState(QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();

private:
    // The page's items, top to bottom.
    QList<QWidget *> buildAboutWidgets();
};
