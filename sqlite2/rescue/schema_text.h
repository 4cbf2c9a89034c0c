/*
** Whether the CREATE VIEW and CREATE TRIGGER texts of a damaged file's sqlite_master may go into a
** repaired copy. A text that the study program's library could not read back would make the copy
** fail to open at all, so the repair keeps only a text that reads here.
**
** A view: CREATE [TEMP] VIEW name AS select, the name being the row's, the select one statement
** the engine's parser reads whole. A trigger: the engine has no parser for trigger bodies, so the
** check is of its shape: every token reads, CREATE [TEMP] TRIGGER name, then up to ON the words of
** a trigger's event, ON the row's table, BEGIN later, and END as the last word. Nothing here says
** what the library itself would accept; it says what the repair dares to keep.
*/
#ifndef QUORVANE_SQLITE2_RESCUE_SCHEMA_TEXT_H
#define QUORVANE_SQLITE2_RESCUE_SCHEMA_TEXT_H

#ifndef QUORVANE_LAYER_SQLITE2_RESCUE
#error "schema_text.h is inside the engine: only code that links sqlite2_rescue may include it"
#endif

#include <string>

namespace sqlite2 {

// True when sql is a view named name that the engine reads. Else false with the reason in *why.
bool viewTextReads(const std::string& sql, const std::string& name, std::string* why);

// True when sql has the shape of a trigger named name on table. Else false with *why.
bool triggerTextReads(const std::string& sql, const std::string& name, const std::string& table,
                      std::string* why);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_RESCUE_SCHEMA_TEXT_H
