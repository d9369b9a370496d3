#pragma once
#include "chart/chart_window_setting.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ChartWindowState;
class Symbol;

// One chart window: the model that outlives its view.
class ChartWindow : public QObject
{
    Q_OBJECT
public:
    explicit ChartWindow(ChartWindowSetting setting);
    ~ChartWindow() override;

    quint64 key = 0;                      // the window's own view key
    std::shared_ptr<Symbol> symbol;       // none until the first setSymbol
    ChartWindowSetting setting;
    bool loading = false;
    QString statusText;
    qint64 userActionTick = 0;
    QString pendingUnsubscribe;
    QPointer<ChartWindowState> state;     // none until the view is first initialised
};
