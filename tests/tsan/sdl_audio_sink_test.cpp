// The SDL sink's device thread against the machine's thread that plays into it: SDL's dummy
// and disk drivers give a working device, an unknown driver name none. Run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "machine/AudioSink.h"
#include "machine/HostDeviceStart.h"
#include "machine/SdlJoystick.h"
#include "machine/SdlSubsystem.h"

namespace {

using namespace std::chrono_literals;

// True once every sink's device thread has closed its device and stopped SDL's audio.
bool deviceThreadsEnded() {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (machine::sdlAudioThreadsForTests() != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return !machine::sdlSubsystemRunning(SDL_INIT_AUDIO);
}

// One 16-bit stereo block of 2 ms at 44.1 kHz, every sample at `level`.
std::vector<uint8_t> steadyBlock(int16_t level) {
    std::vector<uint8_t> block(88 * 4);
    for (size_t i = 0; i < block.size(); i += 2) {
        block[i] = static_cast<uint8_t>(level & 0xFF);
        block[i + 1] = static_cast<uint8_t>((level >> 8) & 0xFF);
    }
    return block;
}
const machine::AudioFormat kStereo16{44100, 2, 16, true};

// Descriptor 2 into a file while it lives; text() stops the capture and gives what came.
class StderrCapture {
public:
    StderrCapture()
        : path_(std::filesystem::temp_directory_path() / ("velmora-sdl-err-" + std::to_string(::getpid()) + ".txt")) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StderrCapture() { stop(); }
    std::string text() {
        stop();
        std::ifstream in(path_);
        std::string t((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(path_);
        return t;
    }

private:
    void stop() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path path_;
    int saved_ = -1;
};

class SdlAudioSinkThread : public ::testing::Test {
protected:
    // SDL reads the driver's name on the device thread: it is set while no such thread runs.
    void useDriver(const char* name) {
        ASSERT_TRUE(deviceThreadsEnded());
        ::setenv("SDL_AUDIODRIVER", name, 1);
    }
    void TearDown() override {
        machine::releaseHostDeviceStarts(); // a test that stopped early may have left it held
        EXPECT_TRUE(deviceThreadsEnded()) << "a device thread hangs";
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
};

// Played from the first moment on, before the device is open and while its callback
// drains the queue; what is played once it is open reaches the device whole. The disk
// driver has one device: the sinks dropped just before close theirs first.
TEST_F(SdlAudioSinkThread, PlaysBeforeAndAfterTheDeviceIsReady) {
    const auto raw = std::filesystem::temp_directory_path() / ("velmora-sdl-disk-" + std::to_string(::getpid()) + ".raw");
    useDriver("disk");
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    for (int i = 0; i < 3; ++i) machine::makeSdlAudioSink();
    auto sink = machine::makeSdlAudioSink();
    const std::vector<uint8_t> block = steadyBlock(0x1234);
    for (int i = 0; i < 200; ++i) { // 400 ms of sound in 400 ms
        sink->play(kStereo16, block.data(), block.size(), {1.0f, 1.0f});
        std::this_thread::sleep_for(2ms);
    }
    sink.reset();
    ASSERT_TRUE(deviceThreadsEnded());
    std::ifstream in(raw, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(raw);
    // The device's stereo 16-bit frames: silence until the queue has its fill, a short
    // fade-in, then the steady level on both sides.
    size_t steady = 0;
    for (size_t i = 0; i + 4 <= file.size(); i += 4) {
        int16_t left, right;
        std::memcpy(&left, file.data() + i, 2);
        std::memcpy(&right, file.data() + i + 2, 2);
        if (left == 0x1234 && right == 0x1234) ++steady;
    }
    EXPECT_GT(steady, 48000u / 10) << "of " << file.size() / 4 << " frames"; // 100 ms at least
}

// The device thread of a sink that is gone closes what it opened and ends, whether the
// sink went while the device was opening or while it played; the next sink opens the
// dummy driver's one device again.
TEST_F(SdlAudioSinkThread, DestroyedAtAnyMoment) {
    useDriver("dummy");
    StderrCapture err;
    const std::vector<uint8_t> block = steadyBlock(0x0100);
    for (int round = 0; round < 20; ++round) {
        auto sink = machine::makeSdlAudioSink();
        for (int i = 0; i < round; ++i) {
            sink->play(kStereo16, block.data(), block.size(), {1.0f, 0.5f});
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_TRUE(deviceThreadsEnded());
    EXPECT_EQ(err.text(), "");
}

// The joystick starts (on its first read) and stops on this thread while device threads
// start and stop SDL's audio: the two never run inside SDL at once, a quit that found SDL
// busy is done by the busy thread, and at the end neither part of SDL is left running.
TEST_F(SdlAudioSinkThread, JoystickAndAudioStartAndStopTogether) {
    useDriver("dummy");
    for (int round = 0; round < 20; ++round) {
        auto sink = machine::makeSdlAudioSink();
        auto stick = machine::makeSdlJoystick();
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        (void)stick->read();
        if (round % 3 == 0) std::this_thread::sleep_for(2ms);
        sink.reset();
        stick.reset();
    }
    EXPECT_TRUE(deviceThreadsEnded());
    EXPECT_FALSE(machine::sdlSubsystemRunning(SDL_INIT_JOYSTICK));
}

// While the program holds the host devices' start-up (until its first screen is up) no
// device opens, and a sink dropped meanwhile ends its thread without one; once the hold is
// released the device opens.
TEST_F(SdlAudioSinkThread, OpensOnlyOnceTheProgramLetsHostDevicesStart) {
    useDriver("dummy");
    (void)machine::sdlSubsystemRunning(SDL_INIT_AUDIO); // SDL loaded: an open would be quick
    machine::holdHostDeviceStarts();
    machine::makeSdlAudioSink(); // gone at once
    auto sink = machine::makeSdlAudioSink();
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(sink->live()) << "opened while held";
    EXPECT_EQ(machine::sdlAudioThreadsForTests(), 1) << "the thread of the sink that went still waits";
    machine::releaseHostDeviceStarts();
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!sink->live() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(sink->live());
}

// Without audio: one line on stderr for the whole run however many sinks there are,
// whether they are destroyed during the attempt or after it; they stay silent meanwhile.
TEST_F(SdlAudioSinkThread, NoAudioGivesOneLine) {
    useDriver("velmora-no-such-driver");
    StderrCapture err;
    const std::vector<uint8_t> block = steadyBlock(0x0100);
    for (int round = 0; round < 4; ++round) {
        auto sink = machine::makeSdlAudioSink();
        sink->play(kStereo16, block.data(), block.size(), {1.0f, 1.0f});
        if (round % 2 == 1) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(deviceThreadsEnded());
    const std::string text = err.text();
    EXPECT_EQ(text.rfind("velmora: keine Tonausgabe (Grund laut SDL: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

} // namespace
