#pragma once
#include "market/sym_info_groups.h"
#include "screens/list_page.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class SymInfoState;

// The symbol directory: the program's symbols in fourteen groups by market and kind. A pick
// shows the code in the front chart window and closes the page.
class SymInfo
{
public:
    [[nodiscard]] static SymInfoState *createState(QWidget *parent = nullptr);
};

class SymInfoState : public ListPage
{
    Q_OBJECT
public:
    explicit SymInfoState(QWidget *parent = nullptr);
    ~SymInfoState() override;

    std::optional<QString> openLetter;     // the letter whose stocks are shown
    std::optional<QString> openUnderlying; // the underlying whose warrants are shown

    // Fills the group lists from the symbol lists and the "syminfo" file, once per opening.
    void loadSymInfo();
    // Lays the rows out again from the lists, the collapsed switches and the open letter and
    // underlying.
    void rebuild();
    [[nodiscard]] const SymInfoGroups &groups() const { return mGroups; }
    [[nodiscard]] bool loaded() const { return mLoaded; }

private:
    QList<QWidget *> buildWidgets(SymGroup group);
    QList<QWidget *> buildCWWidgets();
    QList<QWidget *> buildStockWidgets();
    QList<QWidget *> buildStockWidgetsPrefix();
    QWidget *groupHeader(SymGroup group);
    void pick(const QString &code);

    SymInfoGroups mGroups;
    bool mLoaded = false;
};

// Opens the symbol directory as a full page; null when there is no navigator.
QWidget *openSymInfo();
