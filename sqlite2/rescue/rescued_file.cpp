/*
** The repair's reading of a damaged file, over today's rescue walk (salvage.h).
*/
#include "rescued_file.h"

#include <chrono>
#include <thread>

#include "pager.h"
#include "result_codes.h"
#include "salvage.h"

namespace sqlite2 {

namespace {

std::string rowidText(const std::string& key) {
    if (key.size() != 4) return "?";
    return std::to_string(decodeRowidKey(reinterpret_cast<const uint8_t*>(key.data())));
}

// The walk's account of one loss, in words.
ReadLoss describe(const SalvageLoss& loss) {
    const std::string page = "page " + std::to_string(loss.pgno);
    const std::string row = "the row of rowid " + rowidText(loss.keyStart) + " on " + page;
    ReadLoss out;
    out.pages = loss.losesPages();
    switch (loss.kind) {
    case SalvageLoss::PageOutsideFile:
        out.text = page + " lies outside the file; the rows below it are lost";
        break;
    case SalvageLoss::PageSeenBefore:
        out.text =
            page + " was reached before (a loop, or a page of another tree); the rows below it are lost";
        break;
    case SalvageLoss::PageTooDeep:
        out.text = page + " lies deeper than a tree of this file can; lost with the rows below it";
        break;
    case SalvageLoss::PageUnreadable:
        out.text = page + " cannot be read; the rows on it and below it are lost";
        break;
    case SalvageLoss::PageNotTree:
        out.text = page + " holds no readable row; the rows on it and below it are lost";
        break;
    case SalvageLoss::CellChainBroken:
        out.text = page + " is damaged after its first " + std::to_string(loss.cells) +
                   " rows; the rest of it and the rows below that part are lost";
        break;
    case SalvageLoss::PayloadTooLarge: out.text = row + " claims more bytes than a row can hold; lost"; break;
    case SalvageLoss::OverflowBroken:
        out.text = row + ": its overflow chain breaks at page " + std::to_string(loss.other) + "; lost";
        break;
    case SalvageLoss::OutOfOrder:
        out.text = row + " is out of order (a row of that rowid or a later one came before); lost";
        break;
    }
    return out;
}

void handOver(const SalvageWalk& walk, const RescuedFile::LossSink& lost) {
    for (const SalvageLoss& loss : walk.losses()) lost(describe(loss), 1);
    if (walk.lossCount() > walk.losses().size()) {
        ReadLoss more;
        more.text = "more rows or pages lost than are listed";
        lost(more, walk.lossCount() - walk.losses().size());
    }
}

ReadLoss rowLoss(const std::string& key, const char* why) {
    ReadLoss loss;
    loss.text = "the row of rowid " + rowidText(key) + " " + why + "; lost";
    return loss;
}

}  // namespace

struct RescuedFile::Impl {
    std::unique_ptr<Pager> pager;
    PageBitmap claimed{0};
    PageBitmap roots{0};
    ~Impl() {
        if (pager) pager->endRead();
    }
};

RescuedFile::RescuedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RescuedFile::~RescuedFile() = default;

bool RescuedFile::open(const std::string& path, std::unique_ptr<RescuedFile>* out, std::string* err) {
    std::unique_ptr<Pager> pager;
    if (Pager::open(path, &pager, err) != SQLITE_OK) return false;
    int rc = pager->beginRead();
    for (int waited = 0; rc == SQLITE_BUSY && waited < 5000; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rc = pager->beginRead();
    }
    if (rc != SQLITE_OK) {
        *err = pager->errorMessage();
        return false;
    }
    auto impl = std::make_unique<Impl>();
    const uint32_t pages = pager->pageCount();
    impl->claimed = PageBitmap(pages);
    impl->roots = PageBitmap(pages);
    impl->pager = std::move(pager);
    std::unique_ptr<RescuedFile> file(new RescuedFile(std::move(impl)));
    Impl& d = *file->impl_;
    if (!d.pager->isEmpty()) {
        SalvageWalk walk(d.pager.get(), kMasterRoot, nullptr);
        std::string key, data;
        std::vector<FieldView> f;
        while (walk.next(&key, &data)) {
            if (key.size() != 4 ||
                !decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), 5, &f)) {
                file->schemaLosses_.push_back(
                    rowLoss(key, "is damaged (a table, index, view or trigger may be missing)"));
                continue;
            }
            auto text = [&](int i) { return f[i].text ? std::string(f[i].text, f[i].size) : std::string(); };
            SchemaRow row;
            row.type = text(0);
            row.name = text(1);
            row.table = text(2);
            row.hasSql = f[4].text != nullptr;
            row.sql = text(4);
            int32_t root = 0;
            if (f[3].text && textIsInt32(f[3].text, &root) && root > 0) row.root = uint32_t(root);
            if (row.root >= 2 && row.root <= pages) d.roots.set(row.root);
            file->schema_.push_back(std::move(row));
        }
        handOver(walk, [&](const ReadLoss& loss, uint64_t) { file->schemaLosses_.push_back(loss); });
        d.claimed.merge(walk.entered());
    }
    *out = std::move(file);
    return true;
}

void RescuedFile::readTable(uint32_t root, int nField, const RowSink& row, const LossSink& lost) {
    Impl& d = *impl_;
    if (d.pager->isEmpty()) return;
    PageBitmap others = d.roots;
    if (root <= d.pager->pageCount()) others.clear(root);
    others.merge(d.claimed);
    SalvageWalk walk(d.pager.get(), root, &others);
    std::string key, data;
    std::vector<FieldView> fields;
    while (walk.next(&key, &data)) {
        if (key.size() != 4) {
            lost(rowLoss(key, "has no row key"), 1);
        } else if (!decodeRecord(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), nField,
                                 &fields)) {
            lost(rowLoss(key, "is damaged"), 1);
        } else {
            row(decodeRowidKey(reinterpret_cast<const uint8_t*>(key.data())), fields);
        }
    }
    handOver(walk, lost);
    d.claimed.merge(walk.entered());
}

}  // namespace sqlite2
