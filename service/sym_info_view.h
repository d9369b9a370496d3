#pragma once

// The collapsed switches of the symbol directory's groups (true = collapsed); they outlive the
// page for the whole run and are never stored.
struct SymInfoView
{
    bool vnIndicesFuturesCollapsed = true;
    bool worldIndicesCollapsed = true;
    bool usStocksCollapsed = true;
    bool ukStocksCollapsed = true;
    bool deStocksCollapsed = true;
    bool frStocksCollapsed = true;
    bool hkStocksCollapsed = true;
    bool cwCollapsed = true;
    bool vnETFCollapsed = true;
    bool vnStocksCollapsed = true;
    bool forexCollapsed = true;
    bool cryptoCollapsed = true;
    bool commoditiesCollapsed = true;
    bool treasuryCollapsed = true;
};
