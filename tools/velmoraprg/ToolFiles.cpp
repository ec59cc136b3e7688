/*
 * Moves whole files between disk and memory and turns their bytes into a program and back. Reading
 * and writing both reduce system errors and file types to one FileProblem, which Describe puts
 * into German for the user. The two conversion functions touch no files: they register the stream
 * types first, then run the program's own stream code over a memory stream.
 */
#include "ToolFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "machine/AtomicFile.h"
#include "ui/Objects.h"

namespace prgtool {

namespace {

FileProblem fromErrno(int e) {
    switch (e) {
    case ENOENT: case ENOTDIR: return FileProblem::NotFound;
    case EACCES: case EPERM: return FileProblem::NoPermission;
    case EISDIR: return FileProblem::IsDirectory;
    default: return FileProblem::Other;
    }
}

FileProblem kindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FileProblem::IsDirectory;
    if (!S_ISREG(st.st_mode)) return FileProblem::NotRegular;
    return FileProblem::None;
}

// Only the two types a program file holds: anything else in a file is not a program.
void registerProgramTypes() {
    // A function-local static, so registration runs on the first call only and both conversions
    // can ask for it freely.
    static const bool done = ui::RegisterType(RRecCollection) && ui::RegisterType(RRecObj);
    (void)done;
}

} // namespace

FileProblem ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    // Non-blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fromErrno(errno);
    struct stat st{};
    // Checks the opened descriptor, not the path, so the type belongs to the very file being read.
    // Opening a directory read-only succeeds, so it is caught here.
    FileProblem p = ::fstat(fd, &st) != 0 ? FileProblem::Other : kindOf(st);
    std::vector<char> buf(64 * 1024);
    while (p == FileProblem::None) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        // An interrupted read leaves p at None and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) p = fromErrno(errno);
        if (n <= 0) break;
        bytes.append(buf.data(), static_cast<std::size_t>(n));
        // Tested after appending, so memory use passes the limit by one buffer at most. With
        // maxBytes 100, a file of 100 bytes is accepted and one of 101 refused.
        if (bytes.size() > maxBytes) p = FileProblem::TooLarge;
    }
    ::close(fd);
    // The caller never gets partial content: on failure bytes is empty.
    if (p != FileProblem::None) bytes.clear();
    return p;
}

FileProblem ReplaceWholeFile(const std::string& path, std::string_view bytes) {
    const std::string target = machine::replacementTarget(path);
    switch (machine::checkReplaceable(target)) {
    case machine::ReplaceCheck::ReadOnly: return FileProblem::NoPermission;
    case machine::ReplaceCheck::NotAFile: {
        struct stat st{};
        return ::stat(target.c_str(), &st) == 0 ? kindOf(st) : FileProblem::NotRegular;
    }
    case machine::ReplaceCheck::Ok: break;
    }
    machine::removeStaleTemporaries(target);
    // Cleared so that a failure that sets no errno is reported as Other, not as some earlier
    // call's error.
    errno = 0;
    if (machine::replaceFile(path, bytes, true)) return FileProblem::None;
    const int e = errno;
    return e == 0 ? FileProblem::Other : fromErrno(e);
}

std::string Describe(FileProblem p, bool writing) {
    switch (p) {
    case FileProblem::None: return "in Ordnung";
    // A missing file is created when writing, so NotFound then means the directory.
    case FileProblem::NotFound: return writing ? "Verzeichnis nicht gefunden" : "nicht gefunden";
    case FileProblem::IsDirectory: return "ist ein Verzeichnis, keine Datei";
    case FileProblem::NotRegular: return "ist keine gewöhnliche Datei, sondern eine FIFO, ein Gerät oder ein Socket";
    case FileProblem::NoPermission: return writing ? "schreibgeschützt oder keine Schreibberechtigung" : "keine Leseberechtigung";
    case FileProblem::TooLarge: return "zu groß";
    case FileProblem::Other: break;
    }
    return "Ein-/Ausgabefehler";
}

std::unique_ptr<TRecCollection> ProgramFromBytes(std::string_view bytes) {
    registerProgramTypes();
    ui::TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // The caller owns the result; nullptr passes through as the refusal.
    return std::unique_ptr<TRecCollection>(GetProgramFile(s));
}

std::string BytesOfProgram(const TRecCollection& prg) {
    registerProgramTypes();
    ui::TMemoryStream s;
    s.Put(&prg);
    const auto& d = s.Data();
    return std::string(d.begin(), d.end());
}

} // namespace prgtool
