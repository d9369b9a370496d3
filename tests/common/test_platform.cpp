// Linked into every test program: the tests never read the machine's network. A machine
// without a default route would count as offline, and nothing that checks connectivity
// first (the feed connect, the sign-in, the configuration refresh) would run. A test that
// takes the device offline installs its own stand-in.
#include "platform/connectivity.h"

#include <memory>

namespace {

const bool onlineStandIn = [] {
    Connectivity::setInstance(std::make_unique<FakeConnectivity>());
    return true;
}();

} // namespace
