#pragma once
#include <QStackedWidget>

#include <functional>

// The one page navigator of the program: pages stacked over the home page, the top one shown.
class Navigator : public QStackedWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The page builder runs at once; a page that fails to build is replaced by its error view.
    QWidget *push(const std::function<QWidget *()> &build);
    // Removes the top page; the home page at the bottom stays.
    void pop();
    [[nodiscard]] QWidget *top() const;
    [[nodiscard]] bool isHomeTop() const;
};

// The navigator of the running shell, reachable from code without a screen; null before the
// shell exists.
[[nodiscard]] Navigator *navigatorKey();
