#pragma once
#include <memory>

// One slot per platform service: the program's own implementation by default, a fake when a
// test puts one in. Services are used from the user-interface thread only.
template<typename Service>
class PlatformService
{
public:
    virtual ~PlatformService() = default;

    static Service &instance()
    {
        auto &current = slot();
        if (!current)
            current = Service::createDefault();
        return *current;
    }

    static void setInstance(std::unique_ptr<Service> service) { slot() = std::move(service); }

private:
    static std::unique_ptr<Service> &slot()
    {
        static std::unique_ptr<Service> current;
        return current;
    }
};
