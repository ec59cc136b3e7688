#include "machine/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace machine {

namespace {

constexpr int kMaxLinks = 40; // as the kernel's limit for one lookup
constexpr std::string_view kTag = ".velmora-";
constexpr std::string_view kSuffix = ".tmp";

// Gives "." for "x", "/" for "/x" and "a" for "a/x", so a slash and a leaf can be appended to the
// result.
std::string dirOf(const std::string& path) {
    const auto cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string leafOf(const std::string& path) {
    const auto cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure; otherwise the loop might never end.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(const std::string& path, std::string& out) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the fstat below
    // then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// fsync, taking a signal during it (an end signal while the shutdown saves) for no failure.
bool syncFully(int fd) {
    while (::fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

// The permission bits the new file gets: the old file's, or those of a new file.
mode_t modeFor(const std::string& target) {
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    // umask can be read only by setting it, so the old value is put back at once. A mask of 022
    // gives a new file 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string replacementTarget(const std::string& path) {
    std::string at = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st{};
        // lstat looks at the link itself. A missing file ends the walk as well, so a link to a
        // file not yet created gives that file's path.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return path;
        std::string link(buf, static_cast<std::size_t>(n));
        // A relative link counts from the directory of the link: "/a/b" pointing to "c/d" gives
        // "/a/c/d".
        at = link.front() == '/' ? link : dirOf(at) + "/" + link;
    }
    return path;
}

ReplaceCheck checkReplaceable(const std::string& target) {
    struct stat st{};
    if (::stat(target.c_str(), &st) != 0) return ReplaceCheck::Ok; // a new file
    if (!S_ISREG(st.st_mode)) return ReplaceCheck::NotAFile;
    // The owner's write bit is the file's read-only attribute, whoever runs the program.
    if (!(st.st_mode & S_IWUSR)) return ReplaceCheck::ReadOnly;
    return ReplaceCheck::Ok;
}

// Stays in the target's directory because rename works only within one file system. For
// "/d/a.txt", process 42 and number 0 it gives "/d/.a.txt.velmora-42-0.tmp".
std::string temporaryFor(const std::string& target) {
    // The running number keeps two writers of one process (two machines) apart.
    static std::atomic<unsigned> serial{0};
    return dirOf(target) + "/." + leafOf(target) + std::string(kTag) + std::to_string(::getpid()) + "-" +
           std::to_string(serial++) + std::string(kSuffix);
}

// Call it before this process starts a replacement of the same target: files with our own process
// number are removed as well.
void removeStaleTemporaries(const std::string& target) {
    const std::string real = replacementTarget(target);
    const std::string dir = dirOf(real);
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on the one-expression form.
    std::string prefix = ".";
    prefix += leafOf(real);
    prefix += kTag;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) continue;
        // The prefix ends in "-", which does not occur in the suffix, so the two cannot overlap in
        // a name and the length cannot fall below zero. "42-0" remains, and its digits are 42.
        const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
        const std::string digits(middle.substr(0, middle.find('-')));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        // Signal 0 only asks whether the process exists. ESRCH means it is gone; a process of
        // another user gives EPERM, and its file stays.
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        // Our own can only be left from an earlier run with the same number.
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (gone) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

bool replaceFile(const std::string& path, std::string_view bytes, bool durable) {
    const std::string target = replacementTarget(path);
    if (checkReplaceable(target) != ReplaceCheck::Ok) return false;
    const std::string tmp = temporaryFor(target);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ok = ::fchmod(fd, modeFor(target)) == 0 && ok;
    if (durable) ok = syncFully(fd) && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool replaceFileMakingFolder(const std::string& path, std::string_view bytes, bool durable) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    return replaceFile(path, bytes, durable);
}

bool moveOver(const std::string& from, const std::string& path) {
    const std::string target = replacementTarget(path);
    if (checkReplaceable(target) != ReplaceCheck::Ok) return false;
    if (::chmod(from.c_str(), modeFor(target)) != 0) return false;
    if (::rename(from.c_str(), target.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    // The link leads to another file system: the content is copied beside the target.
    std::string bytes;
    // Synced, because the source is deleted right after and the copy is then the only one.
    if (!readAll(from, bytes) || !replaceFile(target, bytes, true)) return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace machine
