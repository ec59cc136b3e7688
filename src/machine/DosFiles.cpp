#include "machine/DosFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

#include "machine/AtomicFile.h"
#include "text/Cp437.h"

namespace machine {

namespace {

// Upper case of a CP437 character as DOS's country table gives it for code page 437.
uint8_t upper437(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    switch (c) {
    case 0x81: return 0x9A; // ü
    case 0x82: return 0x90; // é
    case 0x84: return 0x8E; // ä
    case 0x86: return 0x8F; // å
    case 0x87: return 0x80; // ç
    case 0x91: return 0x92; // æ
    case 0x94: return 0x99; // ö
    case 0xA4: return 0xA5; // ñ
    default: return c;
    }
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(upper437(static_cast<uint8_t>(c)));
    return out;
}

bool validNameChar(uint8_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80) return true;
    switch (c) {
    case ' ': case '"': case '*': case '+': case ',': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|': case '.':
        return false;
    default:
        return true;
    }
}

// Normalises one DOS name component to its 8.3 upper-case form, truncating the parts as
// DOS does. Wildcards are kept when `wildcards`. Returns "" for an invalid component.
std::string normalise83(std::string_view comp, bool wildcards) {
    const auto dot = comp.find('.');
    std::string_view base = comp.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : comp.substr(dot + 1);
    if (ext.find('.') != std::string_view::npos) return {};
    if (base.empty()) return {};
    auto ok = [wildcards](std::string_view part) {
        for (unsigned char c : part)
            if (!validNameChar(c) && !(wildcards && (c == '*' || c == '?'))) return false;
        return true;
    };
    if (!ok(base) || !ok(ext)) return {};
    std::string out = upper(base.substr(0, 8));
    if (!ext.empty()) {
        out.push_back('.');
        out += upper(ext.substr(0, 3));
    }
    return out;
}

// FCB form: 8 + 3 characters, blank-padded; '*' fills the rest of its field with '?'.
std::string fcb(std::string_view name) {
    std::string out(11, ' ');
    const auto dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    auto put = [&out](std::string_view part, std::size_t at, std::size_t width) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (std::size_t k = i; k < width; ++k) out[at + k] = '?';
                return;
            }
            out[at + i] = part[i];
        }
    };
    put(base, 0, 8);
    put(ext, 8, 3);
    return out;
}

std::string cp437ToUtf8(std::string_view s) {
    std::string out;
    // Bytes below 0x80 stay themselves in host names (no control glyphs).
    for (unsigned char b : s) cp437::AppendUtf8(out, b < 0x80 ? b : cp437::kToUnicode[b]);
    return out;
}

uint32_t packedDosTime(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) return (1u << 5 | 1u) << 16; // 1980-01-01 00:00
    const uint32_t date = static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    const uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return (date << 16) | time;
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls fn(dirFd, name) for each entry of a host directory ("." and ".." included), read
// straight into a buffer on the stack (opendir would take 32 KB from the heap for it).
template <class Fn> void forEachEntry(const std::string& hostDir, Fn fn) {
    const int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(dirent64) char buf[8192];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buf + at);
            fn(fd, e->d_name);
            at += e->d_reclen;
        }
    }
    ::close(fd);
}

// Host entries of a directory with their 8.3 names, sorted by the DOS name; host names
// that have no 8.3 form are left out, and of two host names with the same DOS name only
// the first (in byte order) is visible.
std::vector<std::pair<std::string, std::string>> listDir(const std::string& hostDir) {
    std::vector<std::pair<std::string, std::string>> entries; // dos name, host name
    forEachEntry(hostDir, [&entries](int, const char* name) {
        const std::string host = name;
        if (host == "." || host == "..") return;
        const std::string dos = DosFiles::dosName(host);
        if (!dos.empty()) entries.emplace_back(dos, host);
    });
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  entries.end());
    return entries;
}

// Host name of the entry of hostDir whose DOS name is `dos`, or "".
std::string findHost(const std::string& hostDir, const std::string& dos) {
    for (auto& [d, h] : listDir(hostDir))
        if (d == dos) return h;
    return {};
}

} // namespace

namespace {
// Opens a regular file only: a FIFO, a device or a socket is refused (EACCES) without
// waiting for a writer or a carrier, which is what a blocking open would do.
int openRegular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Temporary files of createTemp: "~" + the process number in 7 hex digits, ".$" + a
// running number in 2, e.g. "~0001A2F.$00".
constexpr std::size_t kTempNameLength = 12;

bool isHex(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string_view::npos; }

bool isTempName(std::string_view host, long& pid) {
    if (host.size() != kTempNameLength || host[0] != '~' || host[8] != '.' || host[9] != '$') return false;
    if (!isHex(host.substr(1, 7)) || !isHex(host.substr(10, 2))) return false;
    pid = std::strtol(std::string(host.substr(1, 7)).c_str(), nullptr, 16);
    return true;
}

// Removes the temporaries in hostDir whose process no longer runs (a run killed between
// writing one and renaming it over its file).
void removeStaleTemps(const std::string& hostDir) {
    forEachEntry(hostDir, [](int dirFd, const char* name) {
        long pid = 0;
        if (!isTempName(name, pid)) return;
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (gone) ::unlinkat(dirFd, name, 0);
    });
}
} // namespace

DosFiles::DosFiles(std::string rootDir, std::string sndFallbackDir)
    : sndFallback_(std::move(sndFallbackDir)), files_(kMaxOpen) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(rootDir, ec), ec);
    root_ = ec ? rootDir : p.string();
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    while (sndFallback_.size() > 1 && sndFallback_.back() == '/') sndFallback_.pop_back();
    removeStaleTemps(root_);
}

DosFiles::DosFiles(const std::vector<std::pair<std::string, std::string>>& files)
    : givenFilesOnly_(true), files_(kMaxOpen) {
    for (const auto& [name, path] : files) {
        const std::string dos = normalise83(name, false);
        if (!dos.empty()) givenFiles_.emplace_back(dos, path);
    }
    std::stable_sort(givenFiles_.begin(), givenFiles_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    givenFiles_.erase(std::unique(givenFiles_.begin(), givenFiles_.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      givenFiles_.end());
}

DosFiles::~DosFiles() {
    for (auto& f : files_)
        if (f.fd >= 0) ::close(f.fd);
    if (listing_.dirFd >= 0) ::close(listing_.dirFd);
}

std::string DosFiles::dosName(std::string_view hostName) {
    std::string cp;
    for (std::size_t i = 0; i < hostName.size();) {
        const int c = cp437::UnicodeToCp437(cp437::DecodeUtf8(hostName, i));
        if (c < 0x20 || c == 0x7F) return {}; // unmappable or a control character
        cp.push_back(static_cast<char>(c));
    }
    const auto dot = cp.find('.');
    const std::size_t baseLen = dot == std::string::npos ? cp.size() : dot;
    const std::size_t extLen = dot == std::string::npos ? 0 : cp.size() - dot - 1;
    if (baseLen == 0 || baseLen > 8 || extLen > 3) return {};
    if (dot != std::string::npos && extLen == 0) return {}; // "NAME." is not a DOS name
    const std::string n = normalise83(cp, false);
    return n;
}

namespace {
bool matchesFcb(const std::string& p, std::string_view name) {
    const std::string n = fcb(name);
    for (std::size_t i = 0; i < 11; ++i)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}
} // namespace

bool DosFiles::matches(std::string_view pattern, std::string_view name) { return matchesFcb(fcb(pattern), name); }

uint16_t DosFiles::components(std::string_view name, std::vector<std::string>& parts) const {
    if (name.find('\0') != std::string_view::npos) return PathNotFound;
    if (name.empty()) return PathNotFound;
    if (name.front() == '/') return PathNotFound; // a Linux path, not a DOS one
    if (name.size() >= 2 && name[1] == ':') {
        if (upper437(static_cast<uint8_t>(name[0])) != 'C') return PathNotFound;
        name.remove_prefix(2);
    }
    if (!name.empty() && (name.front() == '\\' || name.front() == '/')) {
        parts.clear();
    } else {
        parts = cwd_;
    }
    std::size_t i = 0;
    while (i <= name.size()) {
        std::size_t j = name.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = name.size();
        const std::string_view comp = name.substr(i, j - i);
        i = j + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (parts.empty()) return PathNotFound; // above the root
            parts.pop_back();
            continue;
        }
        parts.push_back(std::string(comp));
    }
    return Ok;
}

uint16_t DosFiles::resolve(std::string_view name, std::string& hostPath, bool lastMayBeMissing) const {
    std::vector<std::string> parts;
    if (uint16_t err = components(name, parts)) return err;
    if (givenFilesOnly_) {
        if (parts.size() > 1) return PathNotFound;
        if (parts.empty()) {
            hostPath.clear(); // the root, which has no host directory
            return Ok;
        }
        const std::string dos = normalise83(parts[0], false);
        for (const auto& [d, path] : givenFiles_)
            if (d == dos) {
                hostPath = path;
                return Ok;
            }
        return FileNotFound;
    }
    std::string path = root_;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        const std::string dos = normalise83(parts[k], false);
        if (dos.empty()) return last ? FileNotFound : PathNotFound;
        std::string host = findHost(path, dos);
        if (host.empty()) {
            if (!last) return PathNotFound;
            if (!lastMayBeMissing) return FileNotFound;
            host = cp437ToUtf8(dos); // a new entry gets the DOS form of its name
        } else if (!last && !isDirectory(path + "/" + host)) {
            return PathNotFound;
        }
        path += "/" + host;
    }
    hostPath = path;
    return Ok;
}

int DosFiles::openCount() const {
    return static_cast<int>(std::count_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.fd >= 0; }));
}

namespace {
uint16_t errnoToDos(int e) {
    switch (e) {
    case ENOENT: return DosFiles::FileNotFound;
    case ENOTDIR: return DosFiles::PathNotFound;
    case EMFILE: case ENFILE: return DosFiles::TooManyOpenFiles;
    case EBADF: return DosFiles::InvalidHandle;
    default: return DosFiles::AccessDenied;
    }
}
} // namespace


namespace {
// Creating through a link that points nowhere would put the file wherever the link
// points, possibly outside the drive.
bool danglingLink(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0;
}
} // namespace

std::string DosFiles::sndFallbackPath(std::string_view name) const {
    if (sndFallback_.empty()) return {};
    std::vector<std::string> parts;
    if (components(name, parts) != Ok || parts.size() != 2 || normalise83(parts[0], false) != "SND") return {};
    const std::string dos = normalise83(parts[1], false);
    if (dos.empty()) return {};
    const std::string host = findHost(sndFallback_, dos); // "" for a folder that is missing or unreadable
    if (host.empty()) return {};
    return sndFallback_ + "/" + host;
}

uint16_t DosFiles::openHost(const std::string& path, uint8_t access, uint16_t& handle) {
    if (isDirectory(path)) return AccessDenied;
    auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.fd < 0; });
    if (slot == files_.end()) return TooManyOpenFiles;
    const int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    const int fd = openRegular(path, flags);
    if (fd < 0) return errnoToDos(errno);
    slot->fd = fd;
    slot->mode = access;
    handle = static_cast<uint16_t>(kFirstHandle + (slot - files_.begin()));
    return Ok;
}

uint16_t DosFiles::open(std::string_view name, uint8_t mode, uint16_t& handle) {
    const uint8_t access = mode & 0x07;
    if (access > 2) return InvalidAccess;
    if (givenFilesOnly_ && access != 0) return AccessDenied;
    std::string path;
    const uint16_t err = resolve(name, path, false);
    if (err == Ok) return openHost(path, access, handle);
    // Only a sound file the drive does not have, and only for reading. A fallback file
    // that cannot be opened is missing like the drive's own.
    if (access != 0 || (err != FileNotFound && err != PathNotFound)) return err;
    const std::string installed = sndFallbackPath(name);
    if (installed.empty()) return err;
    const uint16_t opened = openHost(installed, 0, handle);
    return opened == Ok || opened == TooManyOpenFiles ? opened : err;
}

uint16_t DosFiles::create(std::string_view name, uint16_t& handle) {
    if (givenFilesOnly_) return AccessDenied;
    std::string path;
    if (uint16_t err = resolve(name, path, true)) return err == FileNotFound ? PathNotFound : err;
    if (isDirectory(path) || danglingLink(path)) return AccessDenied;
    // A read-only file, a FIFO or a device keeps what it is; a link is followed.
    if (checkReplaceable(replacementTarget(path)) != ReplaceCheck::Ok) return AccessDenied;
    auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.fd < 0; });
    if (slot == files_.end()) return TooManyOpenFiles;
    const int fd = openRegular(path, O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0) return errnoToDos(errno) == FileNotFound ? PathNotFound : errnoToDos(errno);
    slot->fd = fd;
    slot->mode = 2;
    handle = static_cast<uint16_t>(kFirstHandle + (slot - files_.begin()));
    return Ok;
}

namespace {
template <class Files> auto* fileOf(Files& files, uint16_t handle) {
    const int i = handle - DosFiles::kFirstHandle;
    if (i < 0 || i >= static_cast<int>(files.size()) || files[static_cast<std::size_t>(i)].fd < 0)
        return static_cast<decltype(&files[0])>(nullptr);
    return &files[static_cast<std::size_t>(i)];
}
} // namespace

uint16_t DosFiles::read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    auto* f = fileOf(files_, handle);
    if (!f) return InvalidHandle;
    if (f->mode == 1) return AccessDenied;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(f->fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return AccessDenied;
        }
        if (n == 0) break;
        done = static_cast<uint16_t>(done + n);
    }
    return Ok;
}

uint16_t DosFiles::write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    auto* f = fileOf(files_, handle);
    if (!f) return InvalidHandle;
    if (f->mode == 0) return AccessDenied;
    if (count == 0) return truncate(handle); // DOS: a write of 0 bytes sets the file size
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(f->fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return AccessDenied; // disk full shows as a short count with this code
        }
        done = static_cast<uint16_t>(done + n);
    }
    return Ok;
}

uint16_t DosFiles::seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position) {
    auto* f = fileOf(files_, handle);
    if (!f) return InvalidHandle;
    if (whence > 2) return 1; // invalid function
    const int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(f->fd, offset, w);
    if (r < 0) return SeekError; //: a position before the start of the file
    position = static_cast<uint32_t>(r);
    return Ok;
}

uint16_t DosFiles::close(uint16_t handle) {
    auto* f = fileOf(files_, handle);
    if (!f) return InvalidHandle;
    ::close(f->fd);
    f->fd = -1;
    return Ok;
}

uint16_t DosFiles::truncate(uint16_t handle) {
    auto* f = fileOf(files_, handle);
    if (!f) return InvalidHandle;
    if (f->mode == 0) return AccessDenied;
    const off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return AccessDenied;
    return Ok;
}

uint16_t DosFiles::flush(uint16_t handle) {
    auto* f = fileOf(files_, handle);
    if (!f) return InvalidHandle;
    if (f->mode == 0) return Ok;
    // A signal during the sync (an end signal while the shutdown saves) is no failure.
    while (::fsync(f->fd) != 0)
        if (errno != EINTR) return AccessDenied;
    return Ok;
}

uint16_t DosFiles::remove(std::string_view name) {
    if (givenFilesOnly_) return AccessDenied;
    std::string path;
    if (uint16_t err = resolve(name, path, false)) return err;
    if (isDirectory(path)) return AccessDenied;
    if (::unlink(path.c_str()) != 0) return errnoToDos(errno);
    return Ok;
}

uint16_t DosFiles::rename(std::string_view from, std::string_view to) {
    if (givenFilesOnly_) return AccessDenied;
    std::string src, dst;
    if (uint16_t err = resolve(from, src, false)) return err;
    if (uint16_t err = resolve(to, dst, true)) return err == FileNotFound ? PathNotFound : err;
    if (src == dst) return Ok;
    if (isDirectory(src)) {
        if (::rename(src.c_str(), dst.c_str()) != 0) return errnoToDos(errno);
        return Ok;
    }
    // Replacing a file: a read-only one stays, the new one gets the old one's mode, a
    // link is followed to an existing file (see AtomicFile.h).
    if (danglingLink(dst) || checkReplaceable(replacementTarget(dst)) != ReplaceCheck::Ok) return AccessDenied;
    if (!moveOver(src, dst)) return errnoToDos(errno);
    return Ok;
}

uint16_t DosFiles::createTemp(std::string_view dir, std::string& name, uint16_t& handle) {
    if (givenFilesOnly_) return AccessDenied;
    std::string prefix(dir);
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != ':') prefix += '\\';
    std::string hostDir;
    if (uint16_t err = resolve(prefix + ".", hostDir, false)) return err == FileNotFound ? PathNotFound : err;
    if (!isDirectory(hostDir)) return PathNotFound;
    removeStaleTemps(hostDir);
    auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.fd < 0; });
    if (slot == files_.end()) return TooManyOpenFiles;
    for (unsigned n = 0; n < 256; ++n) {
        char leaf[kTempNameLength + 1];
        std::snprintf(leaf, sizeof leaf, "~%07lX.$%02X", static_cast<unsigned long>(::getpid()) & 0xFFFFFFFul, n);
        const std::string path = hostDir + "/" + leaf;
        if (!findHost(hostDir, leaf).empty()) continue; // taken under another case
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errnoToDos(errno);
        }
        slot->fd = fd;
        slot->mode = 2;
        handle = static_cast<uint16_t>(kFirstHandle + (slot - files_.begin()));
        name = prefix + leaf;
        return Ok;
    }
    return AccessDenied;
}

uint16_t DosFiles::fill(DosFindRec& rec) {
    // `next` counts the entries of the directory's listing already looked at, "." and
    // ".." included. findFirst takes a fresh listing; findNext goes on in it, so a search
    // through a large directory reads it once, not once per entry.
    if (listing_.hostDir != rec.hostDir || rec.next == 0) {
        listing_.hostDir = rec.hostDir;
        listing_.entries.clear();
        if (listing_.dirFd >= 0) ::close(listing_.dirFd);
        // Entries are looked at relative to the directory: no path walk per entry. O_PATH
        // opens a directory that may be searched but not read.
        listing_.dirFd = ::open(rec.hostDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (givenFilesOnly_) {
            listing_.entries = givenFiles_; // Linux paths, looked at from "." as open() does
        } else {
            if (rec.hostDir != root_) {
                listing_.entries.emplace_back(".", ".");
                listing_.entries.emplace_back("..", "..");
            }
            for (auto& e : listDir(rec.hostDir)) listing_.entries.push_back(std::move(e));
        }
    }
    if (listing_.dirFd < 0) return NoMoreFiles;
    const auto& entries = listing_.entries;
    const bool anyName = rec.pattern == fcb("*.*");
    while (rec.next < entries.size()) {
        const auto& [dos, host] = entries[rec.next++];
        const bool dotEntry = dos == "." || dos == "..";
        if (dotEntry ? !(anyName || rec.pattern == fcb(dos)) : !matchesFcb(rec.pattern, dos)) continue;
        struct stat st{};
        if (::fstatat(listing_.dirFd, host.c_str(), &st, 0) != 0) continue; // gone, or a broken link
        uint8_t attr = 0;
        if (S_ISDIR(st.st_mode)) attr |= faDirectory;
        else if (S_ISREG(st.st_mode)) attr |= faArchive;
        else continue; // devices, sockets and the like are not files to DOS
        if ((attr & faDirectory) && !(rec.wanted & faDirectory)) continue;
        if (givenFilesOnly_ || ::faccessat(listing_.dirFd, host.c_str(), W_OK, 0) != 0) attr |= faReadOnly;
        rec.attr = attr;
        rec.size = (attr & faDirectory) ? 0 : static_cast<uint32_t>(st.st_size);
        rec.time = packedDosTime(st.st_mtime);
        rec.name = dos;
        return Ok;
    }
    return NoMoreFiles;
}

uint16_t DosFiles::findFirst(std::string_view pattern, uint8_t attr, DosFindRec& rec) {
    std::vector<std::string> parts;
    if (uint16_t err = components(pattern, parts)) return err;
    if (parts.empty()) return PathNotFound;
    const std::string last = parts.back();
    parts.pop_back();
    if (givenFilesOnly_ && !parts.empty()) return PathNotFound;
    std::string dir = givenFilesOnly_ ? "." : root_;
    for (const auto& p : parts) {
        const std::string dos = normalise83(p, false);
        const std::string host = dos.empty() ? std::string{} : findHost(dir, dos);
        if (host.empty() || !isDirectory(dir + "/" + host)) return PathNotFound;
        dir += "/" + host;
    }
    const std::string pat = normalise83(last, true);
    if (pat.empty()) return last == "*" || last == "*.*" ? NoMoreFiles : FileNotFound;
    rec = DosFindRec{};
    rec.hostDir = dir;
    rec.pattern = fcb(pat);
    rec.wanted = attr;
    rec.next = 0;
    if (attr == faVolumeID) return NoMoreFiles; // no volume labels
    return fill(rec);
}

uint16_t DosFiles::findNext(DosFindRec& rec) {
    if (rec.hostDir.empty()) return NoMoreFiles;
    return fill(rec);
}

std::string DosFiles::curDir() const {
    std::string out = "C:\\";
    for (std::size_t i = 0; i < cwd_.size(); ++i) {
        if (i) out += "\\";
        out += cwd_[i];
    }
    return out;
}

uint16_t DosFiles::chDir(std::string_view path) {
    std::vector<std::string> parts;
    if (uint16_t err = components(path, parts)) return err;
    std::string host;
    if (resolve(path, host, false) != Ok) return PathNotFound;
    if (givenFilesOnly_ ? !parts.empty() : !isDirectory(host)) return PathNotFound;
    for (auto& p : parts) p = normalise83(p, false);
    cwd_ = parts;
    return Ok;
}

std::string DosFiles::expand(std::string_view name) const {
    // Pure name arithmetic, as FExpand does: no directory is looked at.
    std::vector<std::string> parts;
    std::string_view rest = name;
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    if (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) parts.clear();
    else parts = cwd_;
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t j = rest.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = rest.size();
        const std::string_view comp = rest.substr(i, j - i);
        i = j + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(upper(comp));
    }
    std::string out = "C:\\";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += "\\";
        out += parts[k];
    }
    return out;
}

} // namespace machine
