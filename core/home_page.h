#pragma once
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

class MyHomePageState;

// The home page model; its view is MyHomePageState.
class MyHomePage
{
};

// The home page view: the chart windows' area and the way to the user for code without a screen.
class MyHomePageState : public QWidget
{
    Q_OBJECT
public:
    explicit MyHomePageState(QWidget *parent = nullptr);
    ~MyHomePageState() override;

    void showToast(const QString &text, int durationMs = 4000);
    void showBanner(const QString &text);
    void refresh();
    void refreshChartWindows();
    [[nodiscard]] bool isCurrent() const;
    // Saves the user's settings that are marked unsaved.
    QCoro::Task<> writeSettings();
    // Rebuilds the symbol lists from the stored "symlist" file.
    QCoro::Task<> parseSymListData();
};
