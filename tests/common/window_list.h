#pragma once
// The chart windows as the layers below the window manager see them: only their instruments.
//
//   WindowList windows;
//   windows.symbols = {std::make_shared<Symbol>("VNM")};
//   marketState().windows = [&windows] { return &windows; }; // nullptr again at the end
#include "market/market_state.h"

#include <memory>
#include <vector>

class WindowList : public WindowDirectory
{
public:
    std::vector<std::shared_ptr<Symbol>> symbols;
    std::vector<std::shared_ptr<Symbol>> windowSymbols() const override { return symbols; }
    qint64 lastUserActionTick() const override { return 0; }
    bool hasWindows() const override { return !symbols.empty(); }
};
