/*
 * Owns at most one private anonymous mapping. data_ and bytes_ change together, and a move leaves
 * the source empty, so each block is unmapped by one owner.
 */
#include "machine/ZeroPages.h"

#include <sys/mman.h>

#include <utility>

namespace machine {

ZeroPages::ZeroPages(size_t bytes) {
    if (bytes == 0) return;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; returning early keeps data_ null, which reads
    // as empty.
    if (p == MAP_FAILED) return;
    data_ = static_cast<uint8_t*>(p);
    bytes_ = bytes;
}

ZeroPages::~ZeroPages() {
    if (data_ != nullptr) ::munmap(data_, bytes_);
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(data_, bytes_);
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

} // namespace machine
