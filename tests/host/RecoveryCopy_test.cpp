// The recovery copy's place (beside the arm-state file) and its writing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/RecoveryCopy.h"

namespace {

namespace fs = std::filesystem;

// An environment variable set (or unset) for one test.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since setenv may invalidate the pointer
        // getenv returned. A variable that was not set leaves old_ empty, which differs from one
        // set to an empty text.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Puts the old state back at the end of the scope, so a variable that was unset becomes unset
    // again.
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

class RecoveryCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes running side by side out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("velmora-recovery-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // Removing entries needs write permission on the folder, so the owner's rights come first;
        // the error codes keep a failed cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    // A file that cannot be opened reads as an empty text, so a comparison with expected bytes
    // still fails.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(RecoveryCopyTest, ItLiesBesideTheArmStateFile) {
    machine::MachineConfig c;
    const std::string xdg = (dir_ / "xdg").string(), home = (dir_ / "home").string();
    {
        EnvVar x("XDG_STATE_HOME", xdg.c_str());
        EXPECT_EQ(host::RecoveryCopyPath(c, false), xdg + "/velmora/ungesichert.PRG");
    }
    {
        // HOME decides only while XDG_STATE_HOME is unset, so both are controlled here whatever
        // the caller's environment holds.
        EnvVar x("XDG_STATE_HOME", nullptr);
        EnvVar h("HOME", home.c_str());
        EXPECT_EQ(host::RecoveryCopyPath(c, false), home + "/.local/state/velmora/ungesichert.PRG");
        // A headless run without its own arm-state file writes none.
        EXPECT_EQ(host::RecoveryCopyPath(c, true), "");
    }
    // With an arm-state file named, the headless flag no longer matters: both calls give the same
    // path.
    c.armStateFile = (dir_ / "elsewhere" / "arm").string();
    EXPECT_EQ(host::RecoveryCopyPath(c, false), (dir_ / "elsewhere" / "ungesichert.PRG").string());
    EXPECT_EQ(host::RecoveryCopyPath(c, true), (dir_ / "elsewhere" / "ungesichert.PRG").string());
    c.armStateFile = "arm"; // relative: the working folder
    EXPECT_EQ(host::RecoveryCopyPath(c, true), (fs::current_path() / "ungesichert.PRG").string());
}

TEST_F(RecoveryCopyTest, WritingCreatesTheFolderAndReplacesAnOldCopyWhole) {
    const fs::path p = dir_ / "new" / "folder" / "ungesichert.PRG";
    // The length is given because the bytes contain zeros; without it the string would end after
    // the first two.
    const std::string bytes("\xB2\x04\x00\x00\x0A\x00\x05\x00", 8);
    EXPECT_EQ(host::WriteRecoveryCopy(p.string(), "old"),
              "velmora: Das ungesicherte Programm steht in " + p.string() + ".");
    EXPECT_EQ(host::WriteRecoveryCopy(p.string(), bytes),
              "velmora: Das ungesicherte Programm steht in " + p.string() + ".");
    EXPECT_EQ(Read(p), bytes);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(p.parent_path())) ++entries;
    EXPECT_EQ(entries, 1); // no temporary left beside it
}

TEST_F(RecoveryCopyTest, AFolderThatCannotTakeItGivesOneLine) {
    // A plain file in the folder's place (a read-only folder would not stop root).
    std::ofstream(dir_ / "blocked") << "a file where the folder should be";
    const fs::path p = dir_ / "blocked" / "ungesichert.PRG";
    EXPECT_EQ(host::WriteRecoveryCopy(p.string(), "x"),
              "velmora: Das ungesicherte Programm kann nicht nach " + p.string() + " geschrieben werden.");
}

TEST_F(RecoveryCopyTest, NothingToLeaveWritesNothing) {
    machine::MachineConfig c;
    c.armStateFile = (dir_ / "arm").string();
    // This configuration does give a path, so only the empty contents can keep the file from
    // appearing.
    host::LeaveRecoveryCopy(c, false, "");
    EXPECT_FALSE(fs::exists(dir_ / "ungesichert.PRG"));
    machine::MachineConfig headless;
    const std::string xdg = (dir_ / "xdg").string();
    // A copy written by mistake would land inside the test folder, where the next check sees it.
    EnvVar x("XDG_STATE_HOME", xdg.c_str());
    host::LeaveRecoveryCopy(headless, true, "bytes");
    EXPECT_FALSE(fs::exists(dir_ / "xdg"));
    // Same flag and bytes as the call before, but this configuration names an arm-state file, so
    // the copy is written.
    host::LeaveRecoveryCopy(c, true, "bytes");
    EXPECT_EQ(Read(dir_ / "ungesichert.PRG"), "bytes");
}

} // namespace
