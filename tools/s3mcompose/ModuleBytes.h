#pragma once
// What both module writers of this folder share: a 16-bit sample frame from a level in
// -1..1, and the finished module written to its file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace s3mcompose {

inline void push16(std::vector<uint8_t>& d, double v) {
    const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000.0));
    d.push_back(static_cast<uint8_t>(s & 0xFF));
    d.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
}

// False when the file could not be written whole.
inline bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

} // namespace s3mcompose
