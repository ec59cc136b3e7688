// The hold on the host devices' own start-up: what waits for it, what ends the wait, and
// the program's first wait for input that releases it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "machine/HostDeviceStart.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"

namespace {

using namespace std::chrono_literals;

// Leaves the gate as every other test expects it: open.
class HostDeviceStart : public ::testing::Test {
protected:
    void TearDown() override { machine::releaseHostDeviceStarts(); }
};

TEST_F(HostDeviceStart, OpenUnlessTheProgramHoldsIt) {
    EXPECT_FALSE(machine::hostDeviceStartsHeld());
    EXPECT_TRUE(machine::waitForHostDeviceStart([] { return false; }));
    machine::holdHostDeviceStarts();
    EXPECT_TRUE(machine::hostDeviceStartsHeld());
    EXPECT_FALSE(machine::waitForHostDeviceStart([] { return true; })) << "a device that is gone must not start";
}

// One device goes while held (its wait ends without a start), the other starts once the
// program waits for input for the first time.
TEST_F(HostDeviceStart, TheProgramsFirstWaitForInputReleasesIt) {
    machine::holdHostDeviceStarts();
    std::atomic<bool> gone{false};
    std::atomic<int> goneResult{-1}, keptResult{-1};
    std::thread leaving([&] { goneResult = machine::waitForHostDeviceStart([&] { return gone.load(); }); });
    std::thread staying([&] { keptResult = machine::waitForHostDeviceStart([] { return false; }); });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(goneResult.load(), -1);
    gone = true;
    machine::wakeHostDeviceStartWaiters();
    leaving.join();
    EXPECT_EQ(goneResult.load(), 0);
    EXPECT_EQ(keptResult.load(), -1) << "started while held";

    machine::Machine m(machine::MachineConfig::bare(machine::ClockKind::Simulated));
    EXPECT_TRUE(machine::hostDeviceStartsHeld()) << "building the machine is not the first screen";
    m.waitForInput(0);
    staying.join();
    EXPECT_EQ(keptResult.load(), 1);
    EXPECT_FALSE(machine::hostDeviceStartsHeld());
}

} // namespace
