#pragma once
// The temporary folder of one fuzz process, named PREFIX-PID-XXXXXX. It goes, with all
// in it, when the process ends through exit() (libFuzzer's normal end, also of each child
// in -fork mode). A process that crashed or was killed cannot remove its own: the next
// process with the same prefix removes every folder whose process is gone.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class FuzzTempDir {
public:
    explicit FuzzTempDir(const std::string& prefix) {
        const std::filesystem::path tmp = std::filesystem::temp_directory_path();
        removeLeftovers(tmp, prefix + "-");
        std::string tmpl = (tmp / (prefix + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~FuzzTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    FuzzTempDir(const FuzzTempDir&) = delete;
    FuzzTempDir& operator=(const FuzzTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static void removeLeftovers(const std::filesystem::path& tmp, const std::string& stem) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(tmp, ec)) {
            const std::string name = e.path().filename().string();
            if (name.compare(0, stem.size(), stem) != 0) continue;
            const std::size_t dash = name.find('-', stem.size());
            if (dash == std::string::npos || dash == stem.size()) continue;
            const std::string digits = name.substr(stem.size(), dash - stem.size());
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(digits));
            if (::kill(pid, 0) == 0 || errno != ESRCH) continue; // still running (or not ours to ask)
            std::error_code rmEc;
            std::filesystem::remove_all(e.path(), rmEc);
        }
    }

    std::filesystem::path path_;
};
