#pragma once
#include "platform/platform_service.h"

// The bar at the bottom of phones without a home button; desktops have none.
class HomeIndicator : public PlatformService<HomeIndicator>
{
public:
    static std::unique_ptr<HomeIndicator> createDefault();

    virtual void setAutoHidden(bool hidden) = 0;
};

class NoHomeIndicator : public HomeIndicator
{
public:
    void setAutoHidden(bool) override {}
};

class FakeHomeIndicator : public HomeIndicator
{
public:
    void setAutoHidden(bool value) override { hidden = value; }

    bool hidden = false;
};
