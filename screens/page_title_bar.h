#pragma once
#include <QWidget>

class QLabel;
class QToolButton;

// The bar along the top of a full page: a back button and the page's title. What back does is
// the page's own choice (some pages stay open until a sign-in has succeeded).
class PageTitleBar : public QWidget
{
    Q_OBJECT
public:
    PageTitleBar(const QString &title, QWidget *parent);

    [[nodiscard]] QString title() const;
    void setTitle(const QString &title);

Q_SIGNALS:
    void backRequested();

private:
    QToolButton *mBack = nullptr;
    QLabel *mTitle = nullptr;
};
