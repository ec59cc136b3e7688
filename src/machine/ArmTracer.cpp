// The trace device: when the configuration names a trace file, every acknowledged
// periodic clock interrupt (the end of each robot tick) adds one row with the arm's
// state to it. A file that cannot be created is said once on standard error and the
// machine runs on without a trace.
#include <cstdio>
#include <memory>
#include <string>

#include "machine/ArmTrace.h"
#include "machine/ArmWatch.h"
#include "machine/Device.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "machine/Rtc.h"

namespace machine {

namespace {

class ArmTracer : public Device {
public:
    ArmTracer(Machine& machine, std::unique_ptr<TraceWriter> writer)
        : machine_(machine), writer_(std::move(writer)) {
        machine_.rtc().setPeriodicAckHook([this] { tick(); });
    }
    ~ArmTracer() override {
        machine_.cpuLock();
        machine_.rtc().setPeriodicAckHook(nullptr);
        machine_.cpuUnlock();
    }
    ArmTracer(const ArmTracer&) = delete;
    ArmTracer& operator=(const ArmTracer&) = delete;

private:
    void tick() {
        if (ArmWatch* arm = findArmWatch(machine_)) writer_->addRow(machine_.nowNs(), arm->state());
    }

    Machine& machine_;
    std::unique_ptr<TraceWriter> writer_;
};

} // namespace

std::unique_ptr<Device> makeArmTracer(Machine& machine, const MachineConfig& config) {
    if (config.traceFile.empty()) return nullptr;
    std::string why;
    auto writer = TraceWriter::create(config.traceFile, why);
    if (!writer) {
        std::fprintf(stderr, "velmora: Aufzeichnung %s lässt sich nicht anlegen (%s); das Programm läuft ohne Aufzeichnung weiter\n",
                     config.traceFile.c_str(), why.c_str());
        return nullptr;
    }
    return std::make_unique<ArmTracer>(machine, std::move(writer));
}

} // namespace machine
