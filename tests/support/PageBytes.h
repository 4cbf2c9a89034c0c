// Reading and changing the bytes of a little-endian SQLite 2.8 file held in a string, for tests
// that damage copies of real files: page offsets, cells in chain order, 16- and 32-bit fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pagebytes {

inline uint32_t get32(const std::string& f, size_t at) {
    return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
           uint32_t(uint8_t(f[at + 3])) << 24;
}
inline uint16_t get16(const std::string& f, size_t at) {
    return uint16_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8);
}
inline void put32(std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) f[at + i] = char(v >> (8 * i));
}
inline void put16(std::string& f, size_t at, uint16_t v) {
    f[at] = char(v);
    f[at + 1] = char(v >> 8);
}
inline size_t pageAt(uint32_t pgno) { return size_t(pgno - 1) * 1024; }
// Offset in the file of cell i (in chain order) of page pgno.
inline size_t cellAt(const std::string& f, uint32_t pgno, int i) {
    uint32_t off = get16(f, pageAt(pgno) + 4);
    while (i-- > 0) off = get16(f, pageAt(pgno) + off + 6);
    return pageAt(pgno) + off;
}

}  // namespace pagebytes
