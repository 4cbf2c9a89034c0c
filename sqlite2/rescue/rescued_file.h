/*
** A damaged SQLite 2.8 file as the repair reads it: the rows of sqlite_master that still read, and
** for each table the rows the rescue (salvage.h) still finds, in rowid order, with every loss named.
**
** This is the one place the repair meets the rescue. The repair asks only for "the schema rows"
** and "the rows of this table, and what was lost of it", so a different rescue behind the same
** questions changes this file alone.
**
** What it keeps from the rescue: every page has one owner, decided at open for every tree
** sqlite_master names, before a row is read; a damaged child pointer never carries one table's
** rows into another, no page yields rows twice, and free pages are never read as rows. Damage to
** sqlite_master and to the file as a whole (its header, its free list, pages no tree reached) is
** among schemaLosses().
*/
#ifndef QUORVANE_SQLITE2_RESCUE_RESCUED_FILE_H
#define QUORVANE_SQLITE2_RESCUE_RESCUED_FILE_H

#ifndef QUORVANE_LAYER_SQLITE2_RESCUE
#error "rescued_file.h is inside the engine: only code that links sqlite2_rescue may include it"
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format.h"

namespace sqlite2 {

// One row of sqlite_master that read.
struct SchemaRow {
    std::string type, name, table, sql;
    bool hasSql = false;  // false: sql was NULL (an automatic index)
    uint32_t root = 0;    // 0 when the field was not a positive integer
};

// What a read lost, in words, and whether whole pages (with the rows below them) went.
struct ReadLoss {
    std::string text;     // "page 7 cannot be read; ..." (no prefix, no table name)
    bool pages = false;   // false: one row
    bool ofFile = false;  // of the file as a whole (its header, free list, unreached pages), not of a tree
};

class RescuedFile {
public:
    ~RescuedFile();
    // Opens path (in the encoding sqlite_open takes) and takes the read lock for the object's
    // life, waiting a little for a writer as a busy timeout would. False with a message otherwise.
    static bool open(const std::string& path, std::unique_ptr<RescuedFile>* out, std::string* err);

    // The rows of sqlite_master that read, in rowid order; lost() holds what did not.
    const std::vector<SchemaRow>& schema() const { return schema_; }
    const std::vector<ReadLoss>& schemaLosses() const { return schemaLosses_; }

    // Every row of the table at root whose record reads as nField fields, in rowid order, each
    // once: row(rowid, fields). The fields point into a buffer valid during the call. Each loss is
    // handed to lost() (the ones beyond the rescue's kept list are among schemaLosses()).
    using RowSink = std::function<void(int32_t rowid, const std::vector<FieldView>& fields)>;
    using LossSink = std::function<void(const ReadLoss& loss, uint64_t count)>;
    void readTable(uint32_t root, int nField, const RowSink& row, const LossSink& lost);

private:
    struct Impl;
    explicit RescuedFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::vector<SchemaRow> schema_;
    std::vector<ReadLoss> schemaLosses_;
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_RESCUE_RESCUED_FILE_H
