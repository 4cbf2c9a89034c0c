/*
** The record of the table row read last, kept for the statements that read the same row next.
**
** A caller that reads a row one column at a time compiles one statement per column, each looking
** the row up by its rowid; all of them find the same record. The executor keeps the record it
** read last, with the table it was read for, that table's root page, the rowid and the pager's
** generation, and serves it again only to the same table while that generation holds: under the
** read lock it was read in, when nothing can have changed it. A new lock moves the generation, and
** the record is read from the file again.
**
** The table, not only the root, is part of the key because the fields are decoded for the table's
** columns: on a damaged file two schema entries may name one root page, and a record that decodes
** for a table of two columns may be malformed for one of five. Served to the other table it would
** hide the damage that reading the file shows.
*/
#ifndef QUORVANE_SQLITE2_SQL_RECENT_RECORD_H
#define QUORVANE_SQLITE2_SQL_RECENT_RECORD_H

#ifndef QUORVANE_LAYER_SQLITE2_SQL
#error "recent_record.h is inside the engine: only code that links sqlite2_sql may include it"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "catalog.h"
#include "format.h"
#include "pager.h"

namespace sqlite2 {

class RecentRecord {
public:
    // Copies the record of rowid in table, and its decoded fields pointing into the copy, when it
    // is the one kept for that table under the pager's current lock; false otherwise.
    bool find(const Pager& pager, const TableInfo& table, int32_t rowid, std::string* data,
              std::vector<FieldView>* fields) const {
        if (!valid_ || &table != table_ || table.root != root_ || rowid != rowid_ ||
            pager.generation() != generation_)
            return false;
        data->assign(data_);
        fields->resize(fields_.size());
        for (size_t i = 0; i < fields_.size(); i++) {
            (*fields)[i].size = fields_[i].size;
            (*fields)[i].text = fields_[i].text ? data->data() + (fields_[i].text - data_.data()) : nullptr;
        }
        return true;
    }

    // Keeps the record just read from the file for that row of table, with its decoded fields
    // (pointing into data).
    void keep(const Pager& pager, const TableInfo& table, int32_t rowid, const std::string& data,
              const std::vector<FieldView>& fields) {
        generation_ = pager.generation();
        table_ = &table;
        root_ = table.root;
        rowid_ = rowid;
        data_.assign(data);
        fields_.resize(fields.size());
        for (size_t i = 0; i < fields.size(); i++) {
            fields_[i].size = fields[i].size;
            fields_[i].text = fields[i].text ? data_.data() + (fields[i].text - data.data()) : nullptr;
        }
        valid_ = true;
    }

private:
    bool valid_ = false;
    uint64_t generation_ = 0;
    const TableInfo* table_ = nullptr;  // the table whose columns the fields were decoded for
    uint32_t root_ = 0;
    int32_t rowid_ = 0;
    std::string data_;               // the record's bytes
    std::vector<FieldView> fields_;  // its fields, pointing into data_
};

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_SQL_RECENT_RECORD_H
