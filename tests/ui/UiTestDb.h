// The databases of the UI tests, in the builder's script language: P-Study System's four tables
// and a small folder tree whose names sort differently by bytes (the query's order) and by the
// tree-view control's own, case-insensitive order.
#pragma once

#include <string>

namespace uitest {

inline const std::string kSchema =
    "CREATE TABLE element_info (eid INTEGER PRIMARY KEY, type INTEGER, name TEXT, author TEXT, writer TEXT,"
    " description TEXT, ctime INTEGER, utime INTEGER);\n"
    "CREATE TABLE folder (fid INTEGER, eid INTEGER);\n"
    "CREATE TABLE section (sid INTEGER, qid INTEGER);\n"
    "CREATE TABLE question (qid INTEGER PRIMARY KEY, question TEXT, answer TEXT, hint TEXT, description TEXT,"
    " wavfilename TEXT, pronounce TEXT, mode INTEGER, ctime INTEGER, utime INTEGER, ext1 TEXT, ext2 TEXT);\n";

// ルートフォルダ (0)
//   alpha (21, empty folder)
//   Zeta (20, section)
//   英語 (10, folder)
//     b lower (11)   C upper (12)   単語 (13, folder: Lesson 10 (15), Lesson 2 (14))
inline const std::string kTreeRows =
    "INSERT INTO element_info (eid, type, name) VALUES (10, 0, '英語'), (11, 1, 'b lower'), (12, 1, 'C upper'),"
    " (13, 0, '単語'), (14, 1, 'Lesson 2'), (15, 1, 'Lesson 10'), (20, 2, 'Zeta'), (21, 0, 'alpha');\n"
    "INSERT INTO folder VALUES (0, 10), (10, 12), (10, 11), (10, 13), (13, 14), (13, 15), (0, 20), (0, 21);\n";

inline const wchar_t kTreeDump[] =
    L"ルートフォルダ=0\n"
    L"  alpha=21\n"
    L"  Zeta=20\n"
    L"  英語=10\n"
    L"    b lower=11\n"
    L"    C upper=12\n"
    L"    単語=13\n"
    L"      Lesson 10=15\n"
    L"      Lesson 2=14\n";

}  // namespace uitest
