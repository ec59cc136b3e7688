#pragma once
// A block of fresh zero pages of the host (an anonymous mapping), for the machine's large
// zeroed stores: its address space, its port table, EMS pages. Nothing is written to it
// before use, so only the pages a machine touches cost anything. (calloc gives that only
// while it maps the block anew: once the allocator keeps such blocks in its heap, as it
// does after the first one is freed, it must clear them first.)
#include <cstddef>
#include <cstdint>

namespace machine {

class ZeroPages {
public:
    ZeroPages() = default;
    // Empty (false) when the host has no memory for it.
    explicit ZeroPages(size_t bytes);
    ~ZeroPages();
    ZeroPages(ZeroPages&& other) noexcept;
    ZeroPages& operator=(ZeroPages&& other) noexcept;
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return bytes_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
};

} // namespace machine
