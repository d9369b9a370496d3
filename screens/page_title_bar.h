#pragma once
#include <QWidget>

class QLabel;

// The bar over a full page: a back button and the page's title.
class PageTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit PageTitleBar(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;

Q_SIGNALS:
    void backRequested();

private:
    QLabel *mTitle = nullptr;
};
