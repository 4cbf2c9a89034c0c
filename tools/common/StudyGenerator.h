// Large databases shaped like the study program's, for benchmarks, load tests and
// `sqlite2-build --generate-pstudy`: the four tables element_info, folder, section and question,
// folders nested a few levels deep, a few hundred sections, and questions with multi-line CR LF
// texts in Japanese and ASCII, some long enough to spill onto overflow pages. The content is made
// up from a fixed seed, so the same arguments always give the same file.
#pragma once

#include <string>

#include "sqlite2/builder/builder.h"

namespace studygen {

struct PStudyShape {
    int questions = 1000;  // number of question rows (and of section rows)
    bool indexed = true;   // false: no index at all and question.qid an ordinary column, so
                           // every lookup is a full scan
};

// Declares the tables (and indices) and adds the rows to an empty builder.
bool addPStudyContent(sqlite2::DatabaseBuilder* builder, const PStudyShape& shape, std::string* err);

}  // namespace studygen
