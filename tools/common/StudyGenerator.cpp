// Generator of study-program databases of any size.
//
// Layout for N questions: S = ceil(N / 50) sections (at least one), F = S / 8 + 1 folders. Folder
// k (eids 1..F) lives in the root when k <= 4 and otherwise in folder (k - 1) / 4, which nests the
// folders about four levels deep for a few hundred sections. Sections take eids F+1..F+S and are
// dealt round the folders. Questions 1..N go to the sections in consecutive blocks, in order,
// so section rows ascend in rowid as the program lists them.
//
// Texts come from a small linear congruential generator over fixed word lists; every tenth
// question carries a description long enough for an overflow chain.
#include "tools/common/StudyGenerator.h"

#include <cstdint>

namespace studygen {

using sqlite2::DatabaseBuilder;
using sqlite2::RowValues;

namespace {

// A fixed-seed pseudo-random source (Knuth's MMIX constants); the same on every platform.
class Dice {
public:
    explicit Dice(uint64_t seed) : state_(seed) {}
    uint32_t next(uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t((state_ >> 33) % bound);
    }

private:
    uint64_t state_;
};

const char* const kWordsJa[] = {
    "りんご", "試験", "単語", "文法", "発音", "練習",   "復習", "漢字", "読み方", "意味",
    "例文",   "会話", "東京", "季節", "天気", "図書館", "学校", "宿題", "電車",   "旅行",
};
const char* const kWordsEn[] = {
    "apple",   "exam",   "word", "grammar", "sound",  "practice", "review",  "letter", "reading",
    "meaning", "sample", "talk", "city",    "season", "weather",  "library", "school", "homework",
};
const char* const kFolderNames[] = {"英語", "数学", "国語", "理科", "社会", "資格", "基礎", "応用"};

template <size_t N>
const char* pick(Dice& d, const char* const (&words)[N]) {
    return words[d.next(uint32_t(N))];
}

// A line of a few words, Japanese or ASCII.
std::string phrase(Dice& d, int words) {
    std::string s;
    bool ja = d.next(3) != 0;
    for (int i = 0; i < words; i++) {
        if (i && !ja) s += ' ';
        s += ja ? pick(d, kWordsJa) : pick(d, kWordsEn);
    }
    return s;
}

// Several lines joined by CR LF, as the program stores multi-line fields.
std::string lines(Dice& d, int count, int words) {
    std::string s;
    for (int i = 0; i < count; i++) {
        if (i) s += "\r\n";
        s += phrase(d, words);
    }
    return s;
}

}  // namespace

bool addPStudyContent(DatabaseBuilder* b, const PStudyShape& shape, std::string* err) {
    const int n = shape.questions < 0 ? 0 : shape.questions;
    const int sections = n == 0 ? 1 : (n + 49) / 50;
    const int folders = sections / 8 + 1;

    const char* questionTable =
        shape.indexed
            ? "CREATE TABLE question(qid INTEGER PRIMARY KEY, question TEXT, answer TEXT, hint TEXT, "
              "description TEXT, "
              "wavfilename TEXT, pronounce TEXT, mode INTEGER, ctime INTEGER, utime INTEGER, ext1 TEXT, ext2 "
              "TEXT)"
            : "CREATE TABLE question(qid INTEGER, question TEXT, answer TEXT, hint TEXT, description TEXT, "
              "wavfilename TEXT, pronounce TEXT, mode INTEGER, ctime INTEGER, utime INTEGER, ext1 TEXT, ext2 "
              "TEXT)";
    if (!b->addTable(
            "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT, author TEXT, "
            "writer TEXT, description TEXT, ctime INTEGER, utime INTEGER)",
            err) ||
        !b->addTable("CREATE TABLE folder(fid INTEGER, eid INTEGER)", err) ||
        !b->addTable("CREATE TABLE section(sid INTEGER, qid INTEGER)", err) ||
        !b->addTable(questionTable, err))
        return false;
    if (shape.indexed && (!b->addIndex("CREATE INDEX folder_fid ON folder(fid)", err) ||
                          !b->addIndex("CREATE INDEX folder_eid ON folder(eid)", err) ||
                          !b->addIndex("CREATE INDEX section_sid ON section(sid)", err)))
        return false;

    Dice d(20240401);
    const int64_t t0 = 1262304000;  // 2010-01-01, when the made-up collections were started
    auto text = [](int64_t v) { return std::optional<std::string>(std::to_string(v)); };
    auto add = [&](const char* table, int32_t rowid, RowValues v) {
        return b->addRow(table, rowid, std::move(v), err);
    };
    int32_t folderRow = 0;

    for (int k = 1; k <= folders; k++) {
        std::string name = std::string(kFolderNames[(k - 1) % 8]) + " " + std::to_string(k);
        if (!add("element_info", k,
                 {text(k), text(0), name, std::string("作成者"), std::string(), phrase(d, 3),
                  text(t0 + k * 60), text(t0 + k * 60)}) ||
            !add("folder", ++folderRow, {text(k <= 4 ? 0 : (k - 1) / 4), text(k)}))
            return false;
    }
    const int perSection = sections == 0 ? 0 : (n + sections - 1) / sections;
    int qid = 1;
    for (int s = 0; s < sections; s++) {
        const int eid = folders + 1 + s;
        std::string name = "問題集 " + std::to_string(s + 1) + " " + pick(d, kWordsJa);
        if (!add("element_info", eid,
                 {text(eid), text(1), name, std::string("Quiz Maker"), std::string("編集部"), lines(d, 2, 4),
                  text(t0 + eid * 60), text(t0 + eid * 90)}) ||
            !add("folder", ++folderRow, {text(1 + s % folders), text(eid)}))
            return false;
        for (int i = 0; i < perSection && qid <= n; i++, qid++) {
            if (!add("section", qid, {text(eid), text(qid)})) return false;
            std::string description = lines(d, 2, 6);
            if (qid % 10 == 0)
                for (int extra = 0; extra < 12; extra++) description += "\r\n" + phrase(d, 8);
            RowValues q = {
                text(qid),
                "第" + std::to_string(qid) + "問\r\n" + lines(d, 1 + int(d.next(3)), 5),
                lines(d, 1 + int(d.next(2)), 3),
                d.next(4) ? std::optional<std::string>(phrase(d, 2)) : std::optional<std::string>(),
                description,
                d.next(5) ? std::string() : "q" + std::to_string(qid) + ".wav",
                lines(d, 1, 4),
                text(d.next(4)),
                text(t0 + qid * 7),
                text(t0 + qid * 11),
                d.next(8) ? std::optional<std::string>() : "https://example.com/q/" + std::to_string(qid),
                std::optional<std::string>()};
            if (!add("question", qid, std::move(q))) return false;
        }
    }
    return true;
}

}  // namespace studygen
