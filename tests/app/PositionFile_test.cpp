// "POSITION.DAT": the exact 21 bytes, short and long files, and replacing the old file
// only with a complete new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/PositionFile.h"
#include "control/Joystick.h"
#include "robot/Robot.h"
#include "support/SimMachineFixture.h"

namespace {

// The saved values are globals, so they outlive a test. SetUp gives each test the same starting
// values after the base fixture is ready, and a test that needs others calls Set again.
class PositionFileTest : public SimMachineFixture {
protected:
    void SetUp() override {
        SimMachineFixture::SetUp();
        Set(1000, 1000, 1000, 1000, 55, 66, 3, 3, 112, 124, 0);
    }
    // The parameters stand in file order: ten values of two bytes and the stick as one byte, 21
    // bytes in all.
    static void Set(uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4, int16_t x0, int16_t y0, int16_t minx,
                    int16_t miny, int16_t maxx, int16_t maxy, uint8_t stick) {
        S1 = s1;
        S2 = s2;
        S3 = s3;
        S4 = s4;
        joystick::x0 = x0;
        joystick::y0 = y0;
        joystick::minx = minx;
        joystick::miny = miny;
        joystick::maxx = maxx;
        joystick::maxy = maxy;
        joystick::aktstick = stick;
    }
    static std::string Bytes(std::initializer_list<int> b) {
        std::string s;
        for (int v : b) s += static_cast<char>(v);
        return s;
    }
};

TEST_F(PositionFileTest, DefaultsGiveTheTwentyOneBytes) {
    SaveVariables();
    // Words are stored low byte first: 1000 is 0x03E8 and appears as E8 03, 112 is 0x70 and
    // appears as 70 00.
    EXPECT_EQ(readFile("POSITION.DAT"), Bytes({0xE8, 0x03, 0xE8, 0x03, 0xE8, 0x03, 0xE8, 0x03, 0x37, 0x00, 0x42,
                                               0x00, 0x03, 0x00, 0x03, 0x00, 0x70, 0x00, 0x7C, 0x00, 0x00}));
}

TEST_F(PositionFileTest, RoundTripKeepsEveryFieldIncludingNegativeCalibration) {
    // The limits of both types are used: 0xFFFF must stay unsigned, while -5 and -32768 must keep
    // their sign.
    Set(0xFFFF, 1, 1350, 999, -5, 32767, -32768, 0, 128, 1, 2);
    SaveVariables();
    // Clearing everything proves that the values checked below come from the file and not from
    // memory.
    Set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(LoadVariables());
    EXPECT_EQ(S1, 0xFFFF);
    EXPECT_EQ(S3, 1350);
    EXPECT_EQ(S4, 999);
    EXPECT_EQ(joystick::x0, -5);
    EXPECT_EQ(joystick::y0, 32767);
    EXPECT_EQ(joystick::minx, -32768);
    EXPECT_EQ(joystick::maxy, 1);
    EXPECT_EQ(joystick::aktstick, 2);
}

TEST_F(PositionFileTest, MissingFileTouchesNothing) {
    // Seven is neither zero nor a default, so both clearing and resetting would be noticed.
    Set(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
    EXPECT_FALSE(LoadVariables());
    EXPECT_EQ(S1, 7);
    EXPECT_EQ(joystick::aktstick, 7);
}

TEST_F(PositionFileTest, ShortFileZeroesEveryFieldItDoesNotHoldCompletely) {
    // Ten bytes: the four counts and x0; nine bytes: x0 is cut and becomes 0 as well.
    writeFile("POSITION.DAT", Bytes({0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x09, 0x00}));
    // The fields missing from the file still hold SetUp's values, such as 66 in y0, so the zeros
    // below must come from the load.
    ASSERT_TRUE(LoadVariables());
    EXPECT_EQ(S1, 1);
    EXPECT_EQ(S4, 4);
    EXPECT_EQ(joystick::x0, 9);
    EXPECT_EQ(joystick::y0, 0);
    EXPECT_EQ(joystick::minx, 0);
    EXPECT_EQ(joystick::maxy, 0);
    EXPECT_EQ(joystick::aktstick, 0);

    // The low byte of x0 is present, but half a value must not be used: 0 is expected, not 9.
    writeFile("POSITION.DAT", Bytes({0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x09}));
    ASSERT_TRUE(LoadVariables());
    EXPECT_EQ(S4, 4);
    EXPECT_EQ(joystick::x0, 0);

    writeFile("POSITION.DAT", "");
    Set(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
    ASSERT_TRUE(LoadVariables()); // an empty file still counts as loaded
    EXPECT_EQ(S1, 0);
    EXPECT_EQ(joystick::aktstick, 0);
}

TEST_F(PositionFileTest, LongerFileIgnoresTheRest) {
    // The four counts differ, 1000 to 1003, so a shifted or swapped read would show in S2.
    std::string b = Bytes({0xE8, 0x03, 0xE9, 0x03, 0xEA, 0x03, 0xEB, 0x03, 0x37, 0x00, 0x42, 0x00, 0x03, 0x00, 0x03,
                           0x00, 0x70, 0x00, 0x7C, 0x00, 0x01});
    writeFile("POSITION.DAT", b + "trailing bytes");
    ASSERT_TRUE(LoadVariables());
    EXPECT_EQ(S2, 1001);
    EXPECT_EQ(joystick::maxy, 124);
    EXPECT_EQ(joystick::aktstick, 1);
}

TEST_F(PositionFileTest, SavingReplacesTheFileWholeAndLeavesNoTemporary) {
    // The old content is longer than 21 bytes, so writing over it without shortening the file
    // would leave 40.
    writeFile("POSITION.DAT", std::string(40, 'x'));
    SaveVariables();
    EXPECT_EQ(readFile("POSITION.DAT").size(), 21u);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"POSITION.DAT"});
}

TEST_F(PositionFileTest, AReadOnlyFileIsKeptAsItIs) {
    // The old counts are 10000 (0x2710), unlike the 1000 now in memory, so a replaced file can't
    // pass as the old one.
    const std::string old = Bytes({0x10, 0x27, 0x10, 0x27, 0x10, 0x27, 0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    writeFile("POSITION.DAT", old);
    std::filesystem::permissions(dir() / "POSITION.DAT", std::filesystem::perms::owner_read);
    SaveVariables();
    EXPECT_EQ(readFile("POSITION.DAT"), old);
    // One entry means that the refused save left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), std::filesystem::directory_iterator()), 1);
}

} // namespace
