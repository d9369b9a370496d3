#pragma once
#include <QListWidget>

#include <functional>

// The drop-down under the symbol entry: one row per offered code. It never takes the keyboard
// focus, so a tap on a row leaves the entry focused until the pick itself moves the focus.
class SymbolEntryList : public QListWidget
{
    Q_OBJECT
public:
    explicit SymbolEntryList(QWidget *parent = nullptr);

    std::function<void(const QString &code)> onPicked;

    // Shows codes, keeping the rows when they are the same.
    void setCodes(const QStringList &codes);
    [[nodiscard]] QStringList codes() const;
};
