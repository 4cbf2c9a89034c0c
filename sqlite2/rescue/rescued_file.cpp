/*
** The repair's reading of a damaged file, over the rescue of salvage.h (FileRescue).
**
** The rescue decides which tree owns each page before any row is handed out, so every tree
** sqlite_master names is registered at open, before the first table is read: a table by its
** CREATE text's column count (its own records' width when the text does not read), an index as
** an index. Tables the copy leaves out keep their pages that way too, and no row of theirs can
** turn up in another table.
*/
#include "rescued_file.h"

#include <chrono>
#include <thread>

#include "pager.h"
#include "result_codes.h"
#include "salvage.h"
#include "schema.h"

namespace sqlite2 {

namespace {

std::string rowidText(const std::string& key) {
    if (key.size() != 4) return "?";
    return std::to_string(decodeRowidKey(reinterpret_cast<const uint8_t*>(key.data())));
}

ReadLoss rowLoss(const std::string& key, const char* why) {
    ReadLoss loss;
    loss.text = "the row of rowid " + rowidText(key) + " " + why + "; lost";
    return loss;
}

// A loss of the rescue in the repair's words. Damage to the file as a whole (its header, its free
// list, pages no tree reached) counts as lost pages: rows may have been on them.
ReadLoss readLossOf(const SalvageLoss& loss) {
    ReadLoss out;
    out.text = loss.describe();
    out.pages = loss.losesPages() || loss.tree == SalvageLoss::kNoTree;
    out.ofFile = loss.tree == SalvageLoss::kNoTree;
    return out;
}

}  // namespace

struct RescuedFile::Impl {
    std::unique_ptr<Pager> pager;
    std::unique_ptr<FileRescue> rescue;
    std::vector<std::pair<uint32_t, int>> trees;  // root, the rescue's tree id
    ~Impl() {
        rescue.reset();
        if (pager) pager->endRead();
    }
    int treeOf(uint32_t root) const {
        for (const auto& [r, id] : trees)
            if (r == root) return id;
        return -1;
    }
};

RescuedFile::RescuedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RescuedFile::~RescuedFile() = default;

bool RescuedFile::open(const std::string& path, std::unique_ptr<RescuedFile>* out, std::string* err) {
    std::unique_ptr<Pager> pager;
    if (Pager::openDamaged(path, &pager, err) != SQLITE_OK) return false;
    int rc = pager->beginRead();
    for (int waited = 0; rc == SQLITE_BUSY && waited < 5000; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rc = pager->beginRead();
    }
    if (rc != SQLITE_OK) {
        *err = pager->errorMessage();
        return false;
    }
    uint64_t fileBytes = 0;
    bool headerIntact = false;
    readRescueFacts(path, &fileBytes, &headerIntact);
    auto impl = std::make_unique<Impl>();
    impl->pager = std::move(pager);
    impl->rescue = std::make_unique<FileRescue>(impl->pager.get(), fileBytes, headerIntact);
    std::unique_ptr<RescuedFile> file(new RescuedFile(std::move(impl)));
    Impl& d = *file->impl_;

    FileRescue::Rows master = d.rescue->rows(FileRescue::kMasterTree);
    std::string key, data;
    RescuedMasterRow entry;
    while (master.next(&key, &data)) {
        if (!decodeRescuedMasterRow(data, &entry)) {
            file->schemaLosses_.push_back(
                rowLoss(key, "is damaged (a table, index, view or trigger may be missing)"));
            continue;
        }
        SchemaRow row;
        row.type = std::move(entry.type);
        row.name = std::move(entry.name);
        row.table = std::move(entry.table);
        row.hasSql = entry.hasSql;
        row.sql = std::move(entry.sql);
        row.root = entry.root;
        file->schema_.push_back(std::move(row));
    }

    if (d.pager->headerLost() && file->schema_.empty()) {
        // No header and no schema: nothing says this is a 2.8 database at all.
        *err = "database disk image is malformed (page 1 holds no header and page 2 no schema)";
        return false;
    }

    // Every tree, before the rescue's ownership pass: the first row naming a root owns it.
    for (const SchemaRow& row : file->schema_) {
        if (row.root == 0 || d.treeOf(row.root) >= 0) continue;
        int nField;
        if (row.type == "table") {
            TableDef def;
            std::string why;
            nField = parseCreateTable(row.sql, &def, &why) ? int(def.columns.size()) : FileRescue::kOwnFields;
        } else if (row.type == "index") {
            nField = FileRescue::kIndex;
        } else {
            continue;
        }
        d.trees.emplace_back(row.root, d.rescue->addTree(row.root, nField));
    }
    d.rescue->finish();

    // What the rescue lost of sqlite_master and of the file itself; the tables' own come with
    // their rows. Pages taken back into their table are no loss.
    for (const SalvageLoss& loss : d.rescue->losses()) {
        if (!loss.mayLoseRows()) continue;
        if (loss.tree == FileRescue::kMasterTree || loss.tree == SalvageLoss::kNoTree)
            file->schemaLosses_.push_back(readLossOf(loss));
    }
    if (d.rescue->lossCount() > d.rescue->losses().size()) {
        ReadLoss more;
        more.text = std::to_string(d.rescue->lossCount() - d.rescue->losses().size()) +
                    " more losses than are listed, of any table";
        more.pages = true;
        more.ofFile = true;
        file->schemaLosses_.push_back(more);
    }
    *out = std::move(file);
    return true;
}

void RescuedFile::readTable(uint32_t root, int nField, const RowSink& row, const LossSink& lost) {
    Impl& d = *impl_;
    const int tree = d.treeOf(root);
    if (tree < 0) return;
    for (const SalvageLoss& loss : d.rescue->losses()) {
        if (loss.tree == tree && loss.mayLoseRows()) lost(readLossOf(loss), 1);
    }
    FileRescue::Rows rows = d.rescue->rows(tree);
    std::string key, data;
    std::vector<FieldView> fields;
    while (rows.next(&key, &data)) {
        if (key.size() != 4) {
            lost(rowLoss(key, "has no row key"), 1);
        } else if (!decodeRescuedRecord(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                                        nField, &fields)) {
            lost(rowLoss(key, "is damaged"), 1);
        } else {
            fields.resize(size_t(nField));
            row(decodeRowidKey(reinterpret_cast<const uint8_t*>(key.data())), fields);
        }
    }
}

}  // namespace sqlite2
