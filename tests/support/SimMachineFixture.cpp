/*
 * Gives each test its own simulated machine over a fresh temporary directory. SetUp makes the
 * directory, lets configure() change the settings and then builds the machine; TearDown destroys
 * the machine before it removes the directory. The file helpers reach the same directory from the
 * host side.
 */
#include "support/SimMachineFixture.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

machine::MachineConfig SimMachineFixture::simConfig(const std::filesystem::path& workDir) {
    machine::MachineConfig c;
    c.clock = machine::ClockKind::Simulated;
    c.robot = machine::RobotBackend::Simulated;
    c.armStatePersistent = false;
    c.audio = machine::AudioOut::None;
    c.joystick = machine::JoystickKind::Simulated;
    c.workDir = workDir.string();
    return c;
}

void SimMachineFixture::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    machine::MachineConfig c = simConfig(dir_);
    configure(c);
    machine_ = std::make_unique<machine::Machine>(c);
}

void SimMachineFixture::TearDown() {
    machine_.reset();
    // With an error_code a failed removal does not throw; the empty check covers a SetUp that
    // stopped at mkdtemp.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void SimMachineFixture::writeFile(const std::string& relative, const std::string& bytes) const {
    const auto path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string SimMachineFixture::readFile(const std::string& relative) const {
    std::ifstream in(dir_ / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
