// The P-Study System databases the export tests run on, as builder scripts, and the small helpers
// the writer and tool tests share. The expected documents in expected/ are written by hand from
// these rows.
#pragma once

#include <string>

#include "support/TestSupport.h"

namespace exporttest {

// The tables as P-Study System declares them.
inline const char kSchema[] =
    "CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT, author TEXT, writer TEXT,"
    " description TEXT, ctime INTEGER, utime INTEGER);\n"
    "CREATE TABLE folder(fid INTEGER, eid INTEGER);\n"
    "CREATE TABLE section(sid INTEGER, qid INTEGER);\n"
    "CREATE TABLE question(qid INTEGER PRIMARY KEY, question TEXT, answer TEXT, hint TEXT, description TEXT,"
    " wavfilename TEXT, pronounce TEXT, mode INTEGER, ctime INTEGER, utime INTEGER, ext1 TEXT, ext2 TEXT);\n"
    "CREATE INDEX folder_fid ON folder(fid);\n"
    "CREATE INDEX section_sid ON section(sid);\n";

// The tree (folder rows in this order; eids and names deliberately out of order):
//   root: 1 教材 (folder), 6 Esc & <Co> (section), 5 Long (section)
//   1 教材: 2 基本 (section: qids 2147483647, 10, 11 by rowid), 3 Sub (folder)
//   3 Sub: 9 Zeta (type 2: qids 13, 99 without a row), 8 Alpha (empty folder),
//          7 (no element_info row), 4 Empty (section without questions)
//   6: qid 20 (markup characters everywhere); 5: qid 30 (a 12000-character question)
// Texts hold CR LF line breaks, empty lines, lone LF and CR, NULLs, Japanese and U+20BB7.
std::string studyScript();

// Folder 1 A holds folder 2 B and section 3 C; B holds A again and C; A holds itself.
//   folder rows: (0,1) (1,2) (2,1) (2,3) (1,1) (1,3); C has question 1.
std::string cycleScript();

// Folders 1 to levels, each listed twice in the one before it (folder 1 in the root); the last
// holds section 1000 with question 1. A tree would need 2 * levels + 1 blocks; this one needs
// 2^levels.
std::string sharedFoldersScript(int levels);

// Folder 1000 "Shared" with collections 2001 to 2000 + collections (one question each), listed in
// each of the folders 1 to listers ("L1", ...), which are in the root. No cycle: a valid
// database whose tree has listers * (collections + 1) + listers + 1 elements.
std::string sharedFolderScript(int listers, int collections);

// Section 1 (in the root) with questions 1 to kDamagedQuestions, whose leaf page holding question
// kDamagedQuestion is overwritten: every other row reads, that one fails as a malformed page.
constexpr int kDamagedQuestions = 150;
constexpr int kDamagedQuestion = 75;
std::string buildDamagedQuestionDb(const testsupport::TempDir& dir);

// Path of a hand-written expected document (tests/export/expected/NAME).
std::string expectedPath(const std::string& name);

// A narrow path of the tests as the writer's wide path.
std::wstring widePath(const std::string& path);

}  // namespace exporttest
