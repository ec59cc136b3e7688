#pragma once
// A simulated machine for tests: simulated clock, simulated robot without a state file,
// no audio output, a simulated joystick, and a fresh temporary directory as drive C:.
//
//   class MyTest : public SimMachineFixture {};
//   TEST_F(MyTest, X) { advanceMs(10); EXPECT_EQ(TT(), 0u); }
//
// Override configure() to change the configuration before the machine is built.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "machine/Machine.h"
#include "machine/MachineConfig.h"

class SimMachineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void configure(machine::MachineConfig& config) {}

    // The configuration SetUp uses, for tests that build further machines.
    static machine::MachineConfig simConfig(const std::filesystem::path& workDir);

    machine::Machine& m() { return *machine_; }
    void advanceMs(uint64_t ms) { machine_->waitNs(ms * 1000000ull); }
    void advanceNs(uint64_t ns) { machine_->waitNs(ns); }

    // Files in the temporary C: drive.
    const std::filesystem::path& dir() const { return dir_; }
    void writeFile(const std::string& relative, const std::string& bytes) const;
    std::string readFile(const std::string& relative) const;

    std::unique_ptr<machine::Machine> machine_;
    std::filesystem::path dir_;
};
