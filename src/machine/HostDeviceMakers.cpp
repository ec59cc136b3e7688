#include "machine/HostDeviceMakers.h"

namespace machine {

namespace {
// Constant-initialised: registration from another file's static initialiser may come first.
constinit HostDeviceMakers gMakers{};
} // namespace

void registerHostDeviceMakers(const HostDeviceMakers& makers) { gMakers = makers; }

const HostDeviceMakers& hostDeviceMakers() { return gMakers; }

} // namespace machine
