#pragma once
// The media files that live beside the repository, not in it (../shared/testdata: real S3M
// modules made with other trackers). A clone without that folder skips the tests that
// read them, each with one line that names the folder:
//     const auto dir = testsupport::SharedTestData("s3m");
//     if (dir.empty()) GTEST_SKIP() << testsupport::MissingSharedTestData("s3m");
#include <filesystem>
#include <string>

namespace testsupport {

// VELMORA_TESTDATA/sub, or an empty path when that folder is missing.
inline std::filesystem::path SharedTestData(const std::string& sub) {
    const std::filesystem::path dir = std::filesystem::path(VELMORA_TESTDATA) / sub;
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path{};
}

inline std::string MissingSharedTestData(const std::string& sub) {
    const auto dir = (std::filesystem::path(VELMORA_TESTDATA) / sub).lexically_normal();
    return "skipped: the shared test data " + dir.string() +
           " is missing (a folder beside the repository, see tests/README.md)";
}

} // namespace testsupport
