/*
** A page sink over a file opened for writing.
*/
#include "page_file.h"

namespace sqlite2 {

PageFile::PageFile(const std::filesystem::path& path, ByteOrder order) : PageSink(order) {
    f_.open(path, std::ios::binary | std::ios::trunc);
    failed_ = !f_;
}

void PageFile::store(uint32_t pgno, const uint8_t* page) {
    if (failed_) return;
    f_.seekp(std::streamoff(pgno - 1) * kPageSize);
    f_.write(reinterpret_cast<const char*>(page), kPageSize);
    failed_ = !f_;
}

bool PageFile::close() {
    if (f_.is_open()) f_.close();
    failed_ = failed_ || !f_;
    return !failed_;
}

}  // namespace sqlite2
