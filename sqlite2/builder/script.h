/*
** The script language of the database builder: CREATE TABLE, CREATE INDEX and INSERT statements,
** the way a dump of a small database is written. It is what sqlite2-build reads and what tests
** use to describe their databases inline.
**
** Accepted statements, each ended by ';' (the last one may omit it):
**   CREATE TABLE name ( ... )               stored in sqlite_master exactly as written
**   CREATE [UNIQUE] INDEX name ON t ( ... ) [ON CONFLICT alg]   likewise, up to the ')'
**   INSERT INTO t [( col, ... )] VALUES ( v, ... ) [, ( v, ... )]...
** where each value is a 'single quoted' string ('' stands for one quote; any bytes may appear
** inside, CR and LF included), an integer or real number with an optional sign, or NULL. A number
** is stored as the text it was written with ("007", "1.50"), a '-' sign joined to it. The
** INTEGER PRIMARY KEY value becomes the rowid; without one, or when it is NULL, a row gets
** 1 + the largest rowid of its table. Columns left out of a column list are NULL.
** Comments (from -- to the end of the line, or C-style blocks) and blank space may appear
** between any two tokens.
*/
#ifndef QUORVANE_SQLITE2_BUILDER_SCRIPT_H
#define QUORVANE_SQLITE2_BUILDER_SCRIPT_H

#ifndef QUORVANE_LAYER_SQLITE2_BUILDER
#error "script.h is inside the engine: only code that links sqlite2_builder may include it"
#endif

#include <string>

#include "builder.h"

namespace sqlite2 {

// Runs the statements of script (UTF-8) against builder. On the first error returns false with
// "line N: message" in *err, N being the line where the offending statement or token starts.
bool runBuildScript(const std::string& script, DatabaseBuilder* builder, std::string* err);

// Runs script on a new builder and writes the database to path (UTF-8).
bool buildDatabaseFromScript(const std::string& script, const std::string& path, std::string* err);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_BUILDER_SCRIPT_H
