/*
** Pages of a new database written straight to a file as the builder finishes them, so that the
** file never has to be held in memory. A page is written at its place when it is stored; the
** pages allocated first (page 1, the roots) are stored last, over the gap left for them.
*/
#ifndef QUORVANE_SQLITE2_BUILDER_PAGE_FILE_H
#define QUORVANE_SQLITE2_BUILDER_PAGE_FILE_H

#ifndef QUORVANE_LAYER_SQLITE2_BUILDER
#error "page_file.h is inside the engine: only code that links sqlite2_builder may include it"
#endif

#include <filesystem>
#include <fstream>

#include "tree_layout.h"

namespace sqlite2 {

class PageFile : public PageSink {
public:
    // Creates (or empties) the file at path; failed() tells whether that worked.
    PageFile(const std::filesystem::path& path, ByteOrder order);

    uint32_t allocate() override { return ++pageCount_; }
    void store(uint32_t pgno, const uint8_t* page) override;
    // Flushes and closes the file. False when any write failed.
    bool close();
    bool failed() const { return failed_; }

private:
    std::ofstream f_;
    uint32_t pageCount_ = 0;
    bool failed_ = false;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BUILDER_PAGE_FILE_H
