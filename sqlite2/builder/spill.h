/*
** Spills: lists of tree entries written once, in order, and read back once, in the same order,
** kept in memory or in a temporary file. The builder puts in them what it cannot hold while it
** writes a file as the rows come: the entries lifted to the upper levels of a tree, the page
** numbers of a level, the keys of an index before they are sorted.
**
** A spill file is the builder's own, made beside the new database and removed with the spill; it
** is still read as a file that could be cut short, so a record longer than what is left ends the
** reading with an error instead of being followed.
*/
#ifndef QUORVANE_SQLITE2_BUILDER_SPILL_H
#define QUORVANE_SQLITE2_BUILDER_SPILL_H

#ifndef QUORVANE_LAYER_SQLITE2_BUILDER
#error "spill.h is inside the engine: only code that links sqlite2_builder may include it"
#endif

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sqlite2 {

// One entry of a tree: the key and the data of a cell. Table entries have a 4-byte rowid key and
// a record; index entries have all their bytes in the key and no data.
struct TreeEntry {
    std::string key;
    std::string data;
};

class Spill {
public:
    virtual ~Spill() = default;
    virtual void put(const TreeEntry& e) = 0;  // while writing
    virtual bool rewind() = 0;                 // ends the writing; false when it failed
    virtual bool next(TreeEntry* e) = 0;       // after rewind(); false at the end or on a failure
    virtual bool failed() const = 0;           // a write or a read went wrong
    uint64_t count() const { return count_; }  // entries put

protected:
    uint64_t count_ = 0;
};

// Makes an empty spill.
using SpillMaker = std::function<std::unique_ptr<Spill>()>;

std::unique_ptr<Spill> memorySpill();
// A spill in a new file at path (UTF-8), removed when the spill is destroyed. A file that cannot
// be made gives a spill that has failed().
std::unique_ptr<Spill> fileSpill(const std::string& path);

// Hands every entry of in (not yet rewound) to out in key order (memcmp order of the keys; keys
// must differ). At most about chunkBytes of entries are held at once: each such run is sorted and,
// when there is more than one, put in a spill from make; the runs are then merged. False with a
// message when a spill fails.
bool sortSpill(Spill& in, size_t chunkBytes, const SpillMaker& make,
               const std::function<void(TreeEntry&)>& out, std::string* err);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BUILDER_SPILL_H
