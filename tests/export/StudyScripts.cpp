/*
 * Builder scripts for the export tests, each the schema text with INSERT rows appended, plus a
 * helper that builds a database and then corrupts one of its pages, and path helpers for the
 * expected documents. Each script is only text; testsupport::buildTestDb turns it into a file. The
 * rows are what the hand-written expected documents are written from, so a changed row needs a
 * matching change there.
 */
#include "StudyScripts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace exporttest {

namespace {

// U+20BB7, outside the Basic Multilingual Plane: four bytes in UTF-8, a surrogate pair in UTF-16.
#define KANJI_OUTSIDE_BMP "\xF0\xA0\xAE\xB7"

}  // namespace

std::string studyScript() {
    std::string s = kSchema;
    s +=
        "INSERT INTO element_info VALUES(1, 0, '教材', 'Taro', '山田', 'テスト用', 1262304000, 1262304001);\n"
        "INSERT INTO element_info VALUES(2, 1, '基本', 'Hanako', '花子', '\r\n基本の問題\r\n', 1262304100, 1262304200);\n"
        "INSERT INTO element_info VALUES(3, 0, 'Sub', '', '', '', 5, 6);\n"
        "INSERT INTO element_info VALUES(4, 1, 'Empty', 'e', 'w', 'no questions', 7, 8);\n"
        "INSERT INTO element_info VALUES(5, 1, 'Long', '', '', '', 0, 0);\n"
        "INSERT INTO element_info VALUES(6, 1, 'Esc & <Co>', 'O''Brien & \"Sons\"', '<w>',"
        " 'a<b>&c &lt; \"q\" ''a''', -1, -2147483648);\n"
        "INSERT INTO element_info VALUES(8, 0, 'Alpha', NULL, NULL, NULL, 9, 10);\n"
        "INSERT INTO element_info VALUES(9, 2, 'Zeta', 'z', 'z', 'type 2', 11, 12);\n"
        "INSERT INTO folder VALUES(0, 1), (1, 2), (1, 3), (3, 9), (3, 8), (3, 7), (3, 4), (0, 6), (0, 5);\n"
        "INSERT INTO section VALUES(2, 2147483647), (2, 10), (2, 11), (9, 13), (9, 99), (5, 30), (6, 20);\n"
        "INSERT INTO question VALUES(2147483647, '日本語の問題\r\n二行目\r\n三行目', '\r\nこたえ\r\n', '\r\n\r\n',"
        " 'd1\r\n\r\n\r\nd2', 'a.wav', 'にほんご', 1, 1000, 2000, 'http://example.com/?a=1&b=2', 'voice.mp3');\n"
        "INSERT INTO question VALUES(10, '\r\nfirst\r\nsecond\r\n', 'lone\nLF and lone\rCR', NULL, '', NULL,"
        " '\r\n', 0, 0, 0, '', NULL);\n"
        "INSERT INTO question VALUES(11, '" KANJI_OUTSIDE_BMP
        "野家', 'よしのや', 'ヒント', '説明', '音声.wav',"
        " '" KANJI_OUTSIDE_BMP
        "', -5, 2147483647, -1, 'url', 'v');\n"
        "INSERT INTO question VALUES(13, 'Zeta q', 'A', 'H', 'D', 'W', 'P', 2, 3, 4, 'E1', 'E2');\n"
        "INSERT INTO question VALUES(20, 'a<b>&c', '&lt;', '\"double\" ''single''', 'x & y\r\n<z>', '<&>', '>&<',"
        " 3, 5, 6, 'http://x/?a=1&b=<2>', '''');\n";
    // One 12000-character question on a single line with no breaks, longer than the 10240 units
    // the long-line document is written for.
    s += "INSERT INTO question VALUES(30, '" + std::string(12000, 'L') +
         "', '', '', '', '', '', 0, 0, 0, '', '');\n";
    return s;
}

// The folder rows make A list itself and B list A back, so walking from A meets a folder already
// open twice.
std::string cycleScript() {
    std::string s = kSchema;
    s += "INSERT INTO element_info VALUES(1, 0, 'A', 'a', 'a', 'folder A', 1, 2);\n"
         "INSERT INTO element_info VALUES(2, 0, 'B', 'b', 'b', 'folder B', 3, 4);\n"
         "INSERT INTO element_info VALUES(3, 1, 'C', 'c', 'c', 'section C', 5, 6);\n"
         "INSERT INTO folder VALUES(0, 1), (1, 2), (2, 1), (2, 3), (1, 1), (1, 3);\n"
         "INSERT INTO section VALUES(3, 1);\n"
         "INSERT INTO question VALUES(1, 'q', 'a', 'h', 'd', 'w', 'p', 0, 7, 8, 'u', 'v');\n";
    return s;
}

// Each folder after the first is listed twice in the one above it. So each level doubles the
// blocks: levels 3 gives 2^3 = 8 paths down to the section, and 40 goes far past any budget.
std::string sharedFoldersScript(int levels) {
    std::string s = kSchema;
    for (int i = 1; i <= levels; ++i) {
        s += "INSERT INTO element_info VALUES(" + std::to_string(i) + ", 0, 'F" + std::to_string(i) +
             "', '', '', '', 0, 0);\n";
        const std::string row = "(" + std::to_string(i - 1) + ", " + std::to_string(i) + ")";
        // The first folder is listed once, in the root; from the second on, the same (parent,
        // child) row is inserted twice.
        s += "INSERT INTO folder VALUES" + row + (i > 1 ? ", " + row : std::string()) + ";\n";
    }
    s += "INSERT INTO element_info VALUES(1000, 1, 'S', '', '', '', 0, 0);\n";
    s += "INSERT INTO folder VALUES(" + std::to_string(levels) + ", 1000);\n";
    s += "INSERT INTO section VALUES(1000, 1);\n";
    s += "INSERT INTO question VALUES(1, 'q', 'a', '', '', '', '', 0, 0, 0, '', '');\n";
    return s;
}

// Each lister gets two rows: one putting it in the root and one putting Shared in it. Shared's
// collections are listed only once, so there are many blocks but few folder rows.
std::string sharedFolderScript(int listers, int collections) {
    std::string s = kSchema;
    s += "INSERT INTO element_info VALUES(1000, 0, 'Shared', '', '', '', 0, 0);\n";
    for (int i = 1; i <= listers; ++i) {
        const std::string id = std::to_string(i);
        s += "INSERT INTO element_info VALUES(" + id + ", 0, 'L" + id + "', '', '', '', 0, 0);\n";
        s += "INSERT INTO folder VALUES(0, " + id + "), (" + id + ", 1000);\n";
    }
    for (int c = 1; c <= collections; ++c) {
        const std::string id = std::to_string(2000 + c);
        s += "INSERT INTO element_info VALUES(" + id + ", 1, 'C" + std::to_string(c) +
             "', '', '', '', 0, 0);\n";
        s += "INSERT INTO folder VALUES(1000, " + id + ");\n";
        s += "INSERT INTO section VALUES(" + id + ", " + id + ");\n";
        s += "INSERT INTO question VALUES(" + id + ", 'q', 'a', '', '', '', '', 0, 0, 0, '', '');\n";
    }
    return s;
}

// If the marker is not found or the write fails, only a non-fatal test failure is recorded and the
// path is still returned, so callers go on with an undamaged file.
std::string buildDamagedQuestionDb(const testsupport::TempDir& dir) {
    std::string s = kSchema;
    s += "INSERT INTO element_info VALUES(1, 1, 'Damaged', 'a', 'w', 'd', 1, 2);\n"
         "INSERT INTO folder VALUES(0, 1);\n";
    // About 150 rows of more than 120 bytes each span many 1024-byte pages, so one damaged page
    // leaves the others readable.
    for (int qid = 1; qid <= kDamagedQuestions; ++qid) {
        const std::string id = std::to_string(qid);
        s += "INSERT INTO section VALUES(1, " + id + ");\n";
        // A marker per question, so the page that holds one can be found in the file.
        s += "INSERT INTO question VALUES(" + id + ", 'question-" + id + "-end " + std::string(120, 'x') +
             "', 'answer', '', '', '', '', 0, 0, 0, '', '');\n";
    }
    const std::string path = testsupport::buildTestDb(dir, s, "damaged.db");
    std::string bytes = testsupport::readFile(path);
    // The marker text is unique to each question, so its offset falls inside the leaf page that
    // holds that row.
    const size_t at = bytes.find("question-" + std::to_string(kDamagedQuestion) + "-end");
    const size_t page = 1024;
    if (path.empty() || at == std::string::npos ||
        !testsupport::writeFile(path, bytes.replace(at / page * page, page, page, '\xff'))) {
        ADD_FAILURE() << "could not damage " << path;
    }
    return path;
}

std::string expectedPath(const std::string& name) {
    std::string dir = testsupport::sourceDir();
#ifdef _WIN32
    // Under Wine the source tree is known by its Unix path; drive Z: is the Unix root.
    if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
#endif
    // The result is sourceDir/tests/export/expected/NAME.
    return (std::filesystem::path(dir) / "tests" / "export" / "expected" / name).string();
}

// The conversion is std::filesystem's narrow-to-wide conversion, so non-ASCII narrow paths follow
// the platform's narrow encoding.
std::wstring widePath(const std::string& path) { return std::filesystem::path(path).wstring(); }

}  // namespace exporttest
