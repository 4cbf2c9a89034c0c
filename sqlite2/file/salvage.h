/*
** The rescue of a damaged SQLite 2.8 file: every real row the file still holds, each in the table
** it belongs to, in key order, and an account of everything that could not be read.
**
** The cursors of btree.h give up at the first fault, as the library does: a query over a damaged
** tree stops with SQLITE_CORRUPT. A rescue wants the opposite. It checks each page and each entry
** on its own and steps over what fails: a child page that is missing, unreadable, entered before,
** free, another tree's root, not a tree page or holding keys its parent's separators do not allow
** loses only the entries below it; a broken cell chain loses the rest of its page; an entry whose
** payload, overflow chain or record is broken loses that entry alone.
**
** What keeps the rescue honest on a file that lies:
**   - Every page has one owner, decided before any row is handed out (FileRescue below): the free
**     list (whose pages hold deleted rows and are never read as rows), one tree, or no one. A loop
**     ends, and a page shared by two trees yields its entries once, to the tree it fits.
**   - A child's keys must lie between its parent's separator keys: a damaged pointer into another
**     table's pages is refused, not followed.
**   - Nothing is invented: an entry is returned only when its cell lies inside its page, its whole
**     payload was read across an overflow chain of exactly the pages its size needs, and its
**     record decodes for its table's columns.
**   - Every page is accounted for: a page no tree, overflow chain or free list reached is named
**     ("never used"), unless it is a tree page that fits a damaged table and is taken back.
**   - The depth is bounded (a real tree of the file's size is far shallower).
*/
#ifndef QUORVANE_SQLITE2_FILE_SALVAGE_H
#define QUORVANE_SQLITE2_FILE_SALVAGE_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "salvage.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format.h"
#include "pager.h"

namespace sqlite2 {

// One bit per page of the file: the pages a walk entered (tree and overflow pages alike).
class PageBitmap {
public:
    explicit PageBitmap(uint32_t pageCount) : bits_((size_t(pageCount) + 64) / 64, 0) {}
    bool test(uint32_t pgno) const { return (bits_[pgno / 64] >> (pgno % 64)) & 1; }
    void set(uint32_t pgno) { bits_[pgno / 64] |= uint64_t(1) << (pgno % 64); }
    void clear(uint32_t pgno) { bits_[pgno / 64] &= ~(uint64_t(1) << (pgno % 64)); }
    void merge(const PageBitmap& other) {
        for (size_t i = 0; i < bits_.size() && i < other.bits_.size(); i++) bits_[i] |= other.bits_[i];
    }

private:
    std::vector<uint64_t> bits_;
};

// What a rescue could not read, or found out of place. `tree` is the index of the tree it
// belongs to (FileRescue::addTree's id; kMasterTree for sqlite_master) or kNoTree for the file.
struct SalvageLoss {
    enum Kind {
        // Whole pages, with every row on and below them.
        PageOutsideFile,   // a child or root page number beyond the file (or 0/1 as a root)
        PageSeenBefore,    // the page was entered already: a loop, or a page of another tree
        PageTooDeep,       // deeper than any tree of this file can be
        PageUnreadable,    // the page could not be read
        PageNotTree,       // a non-root page without a single readable cell
        CellChainBroken,   // the chain of cells leaves the page after `cells` good cells
        RootNotTree,       // a root page that is neither a tree page nor a real empty root
        ChildZero,         // an interior page's child pointer is 0
        ChildOutOfRange,   // the child's keys do not lie between its parent's separator keys
        ChildIsFree,       // the child is a page of the free list (freed rows are never read)
        ChildIsOtherRoot,  // the child is the root of another tree sqlite_master names
        ChildForeign,      // most of the child's records do not decode for the table's columns
        // One entry.
        PayloadTooLarge,  // an entry claims more bytes than the library ever stores
        OverflowBroken,   // an entry's overflow chain is broken at page `other`
        OutOfOrder,       // an entry whose key is not above the last one of its page, or repeated
        RecordDamaged,    // a table entry whose record does not decode for the table's columns
        // The file.
        HeaderLost,      // page 1 holds no header: the free list is unknown
        FileCut,         // the file ends `other` bytes into a page (header intact)
        FreeListBroken,  // the free list leaves the file or loops at page `pgno`
        NeverUsed,       // pages `pgno`..`other` no tree, overflow chain or free list reached;
                         // `rows`: the table rows found on them
        MasterLost,      // sqlite_master's root holds no row: `rows` table rows found on `cells`
                         // unclaimed pages of the file, their tables' names unknown
        // Not a loss: pages out of place whose rows were taken back into their table.
        PagesTakenBack,  // `cells` pages starting at `pgno`, `rows` rows
    };
    static constexpr int kNoTree = -1;
    Kind kind = PageOutsideFile;
    int tree = kNoTree;
    uint32_t pgno = 0;     // the page at fault (the page holding the entry for entry losses)
    uint32_t other = 0;    // OverflowBroken: the overflow page where the chain broke; see above
    int cells = 0;         // CellChainBroken: cells read before the break; see above
    uint64_t rows = 0;     // see above
    std::string keyStart;  // entry losses: the first bytes of the entry's key (up to 4)
    // True when whole pages (and everything below them) are lost rather than one entry.
    bool losesPages() const { return kind <= ChildForeign; }
    // True when rows may be missing because of it (every kind but PagesTakenBack).
    bool mayLoseRows() const { return kind != PagesTakenBack; }
    // What happened, in words for the error stream, without the tree's name: "page 7 cannot be
    // read; the rows on it and below it are lost".
    std::string describe() const;
};

// What a rescue needs of the file beyond its pages, which the pager does not keep: its length (a
// file cut below one page is an empty database to the library, a cut one to a rescue) and whether
// page 1 still begins with the header text. Both 0/false when the file cannot be read.
void readRescueFacts(const std::string& path, uint64_t* fileBytes, bool* headerIntact);

// One row of sqlite_master as a rescue reads it: its five fields as texts (a NULL as empty), and
// its root page when that field is a positive 32-bit integer (0 otherwise).
struct RescuedMasterRow {
    std::string type, name, table, sql;
    bool hasSql = false;  // false: sql was NULL (an automatic index)
    uint32_t root = 0;
};
// False when the record does not decode as sqlite_master's five fields.
bool decodeRescuedMasterRow(const std::string& record, RescuedMasterRow* out);

// The number of fields a record says it holds (its first offset over the offset width); -1 when
// it cannot hold one. A record of size 0 holds none.
int recordFieldCount(const uint8_t* data, uint32_t size);

// Decodes a rescued table record for nField columns as decodeRecord() does, but also a record
// holding more fields than the table declares (its first nField are the columns'); nField =
// FileRescue::kOwnFields takes as many fields as the record holds.
bool decodeRescuedRecord(const uint8_t* data, uint32_t size, int nField, std::vector<FieldView>* out);

/*
** The rescue of a whole file, in two steps, before any row is handed out.
**
**   1. The ownership pass. The free list is read first: its pages are free and never read as
**      rows, whatever a damaged pointer says. Then every tree is walked: sqlite_master at page 2
**      (in the constructor, so its rows can name the other trees), then each tree addTree()
**      names (in finish()). A page belongs to the first tree that takes it, and a tree takes a
**      child only when it is a tree page whose keys all lie between the parent's separator keys
**      (a page whose keys fall outside them is not that child: the pointer is damaged), that is
**      no other tree's root and that no one took before. Each refused child leaves a gap: the
**      range of keys it should have held.
**   2. The accounting. Every page 2..pageCount must be a tree page, an overflow page or a free
**      page. Pages no one reached are looked at: a group of tree pages (linked by their own child
**      pointers) whose table keys fit one table, no key colliding with that table's keys and every
**      record decoding for its columns, goes back to that table when it is the only one with a
**      claim (a gap the keys fit in, a pointer into its pages, or else the key range of one of
**      its child pointers). Whatever is left is reported as never used.
**
** Rows come back in key order whatever page they were found on, each key once. Everything lost
** is in losses(); nothingLost() is true only when every page is accounted for and nothing was
** damaged. Memory: 12 bytes per table row (its key and place), one page per tree level, and one
** payload at a time.
*/
class FileRescue {
public:
    static constexpr int kMasterTree = 0;
    static constexpr int kIndex = -1;      // addTree(): an index, whose entries are not returned
    static constexpr int kOwnFields = -2;  // addTree(): a table of unknown columns

    // Reads the free list and walks sqlite_master. The pager holds a read lock for the rescue's
    // whole life. fileBytes is the file's length (a tail shorter than a page is reported, and so
    // is a file cut below one page whose header survived: headerIntact).
    FileRescue(Pager* pager, uint64_t fileBytes, bool headerIntact);
    ~FileRescue();

    // Names a tree sqlite_master records: a table whose records have nField columns (kOwnFields
    // when its CREATE text cannot be read: every record that decodes by its own field count is
    // its), or an index (kIndex: its entries are accounted for but not returned). Returns its id.
    // Call before finish(), never after.
    int addTree(uint32_t root, int nField);
    // Walks the trees, accounts for every page and takes stray pages back. Call once.
    void finish();

    // Reads a table's rows (kMasterTree at any time, the others after finish()): key (4 bytes)
    // and record, in key order, each key once; decodeRescuedRecord() reads every record returned.
    class Rows {
    public:
        bool next(std::string* key, std::string* data);

    private:
        friend class FileRescue;
        Rows(const FileRescue* rescue, int tree) : rescue_(rescue), tree_(tree) {}
        const FileRescue* rescue_;
        int tree_;
        size_t at_ = 0;
    };
    Rows rows(int tree) const { return Rows(this, tree); }
    uint64_t rowCount(int tree) const;
    // The field count of the records on the table's root (-1 when it holds none that decodes): more
    // than the nField given when the records hold fields the CREATE text does not declare.
    int recordWidth(int tree) const;

    // Everything lost or moved, in the order found. The list keeps the first kMaxLossesKept per
    // tree; lossCount() counts them all.
    static constexpr size_t kMaxLossesKept = 200;
    const std::vector<SalvageLoss>& losses() const;
    uint64_t lossCount() const;
    bool nothingLost() const;

    FileRescue(const FileRescue&) = delete;
    FileRescue& operator=(const FileRescue&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_SALVAGE_H
