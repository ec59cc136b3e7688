#pragma once
// The DOS file services over a Linux directory tree.
//
// Name mapping: the root directory (config workDir, or the process's working directory)
// is drive C:\. '\' (and '/') separate directories; names match host entries
// case-insensitively; listings show 8.3 names in upper case and leave out host names
// that do not fit 8.3. A name that would leave the tree (".." above the root, an absolute
// Linux path, a NUL byte, another drive) is answered like a missing path (error 3) and is
// never opened; creating a file through a link that points nowhere is refused (error 5).
// Searches pass over entries that cannot be looked at (broken links, vanished entries) and
// over anything that is neither a file nor a directory. Names are CP437; host names are
// UTF-8 on disk.
//
// Opening or creating accepts regular files only: anything else (a FIFO, a device) is
// refused with 5 at once, and so is replacing a file that is read-only for its owner.
//
// The sound folder C:\SND\ may be backed by a second, read-only Linux folder (the
// installed sound files): opening a file of C:\SND\ for reading that the drive does not
// have opens the one of that folder instead, looked up the same way. Everything else
// (writing, creating, renaming, deleting, searching, any other folder) sees the drive
// alone, so the files a user puts into SND\ win and nothing is ever written there.
//
// A drive of given files (the second constructor) shows only those, each under its DOS
// name, in its root, for reading: no host directory is looked at, and writing, creating,
// renaming and deleting are refused with 5.
//
// Handles: at most 20 open files (error 4 beyond); handles 0..4 are the standard devices
// of DOS and are never handed out. Threads: main program only.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace machine {

struct DosFindRec {
    uint8_t attr = 0;
    uint32_t time = 0; // packed DOS date (high word) and time (low word)
    uint32_t size = 0;
    std::string name;  // 8.3, upper case
    // search state
    std::string hostDir;
    std::string pattern; // upper-case 8.3 wildcard pattern
    uint8_t wanted = 0;
    std::size_t next = 0;
};

class DosFiles {
public:
    // DOS error codes.
    static constexpr uint16_t Ok = 0, FileNotFound = 2, PathNotFound = 3, TooManyOpenFiles = 4,
                              AccessDenied = 5, InvalidHandle = 6, InvalidAccess = 12,
                              InvalidDrive = 15, NoMoreFiles = 18, SeekError = 25;
    // Directory entry attributes.
    static constexpr uint8_t faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04,
                             faVolumeID = 0x08, faDirectory = 0x10, faArchive = 0x20;
    static constexpr int kMaxOpen = 20;
    static constexpr uint16_t kFirstHandle = 5;

    // sndFallbackDir: the Linux folder behind C:\SND\ for reading ("" none).
    explicit DosFiles(std::string rootDir, std::string sndFallbackDir = {});
    // files: (DOS name, Linux path); names that are no 8.3 name are left out, and of two
    // with the same DOS name the first is shown.
    explicit DosFiles(const std::vector<std::pair<std::string, std::string>>& files);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    uint16_t open(std::string_view name, uint8_t mode, uint16_t& handle);
    uint16_t create(std::string_view name, uint16_t& handle);
    uint16_t read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
    uint16_t write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
    uint16_t seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position);
    uint16_t close(uint16_t handle);
    uint16_t truncate(uint16_t handle);
    uint16_t flush(uint16_t handle);
    uint16_t remove(std::string_view name);
    // Replaces an existing target file (atomically, keeping its mode; refused with 5 for a
    // read-only one; a link is followed to the file it names).
    uint16_t rename(std::string_view from, std::string_view to);
    // DOS function 5Ah: a new file with a name of its own in `dir` ("" the current
    // directory); `name` receives its full DOS name. Temporaries left by a run that was
    // killed are removed here and when the machine starts.
    uint16_t createTemp(std::string_view dir, std::string& name, uint16_t& handle);

    uint16_t findFirst(std::string_view pattern, uint8_t attr, DosFindRec& rec);
    uint16_t findNext(DosFindRec& rec);

    std::string curDir() const; // "C:\" or "C:\SUB\DIR"
    uint16_t chDir(std::string_view path);
    std::string expand(std::string_view name) const;

    const std::string& rootDir() const { return root_; } // "" for a drive of given files
    int openCount() const;

    // Resolves a DOS name to a host path. The last component need not exist (for
    // create and rename targets); every directory above it must. Returns 0, 2 or 3.
    uint16_t resolve(std::string_view name, std::string& hostPath, bool lastMayBeMissing) const;

    // 8.3 form of a host name in upper case, or "" when it does not fit.
    static std::string dosName(std::string_view hostName);
    // DOS wildcard match of an 8.3 name (both upper case).
    static bool matches(std::string_view pattern, std::string_view name);

private:
    // Absolute DOS path components (upper-case, no drive) of a name, or an error.
    uint16_t components(std::string_view name, std::vector<std::string>& parts) const;
    uint16_t fill(DosFindRec& rec);
    // Host path of the fallback folder's file for a name of C:\SND\, or "".
    std::string sndFallbackPath(std::string_view name) const;
    uint16_t openHost(const std::string& path, uint8_t access, uint16_t& handle);

    struct OpenFile {
        int fd = -1;
        uint8_t mode = 0;
    };
    std::string root_;
    std::string sndFallback_;
    // A drive of given files: (DOS name, Linux path) in DOS-name order.
    bool givenFilesOnly_ = false;
    std::vector<std::pair<std::string, std::string>> givenFiles_;
    std::vector<std::string> cwd_; // DOS directory below the root, upper case
    std::vector<OpenFile> files_;  // index = handle - kFirstHandle
    // The directory the last search listed: (DOS name, host name) in DOS-name order, and
    // the directory itself (-1 when it could not be opened).
    struct Listing {
        std::string hostDir;
        int dirFd = -1;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    Listing listing_;
};

} // namespace machine
