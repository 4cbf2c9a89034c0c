// The lazily loaded records of an element_info row and a question row. Each field runs its own
// SELECT on its first access and keeps what it got, also after a failed load, so a record never
// queries one column twice.
#include "model/Records.h"

namespace {

const wchar_t* const kElementField = L"SELECT %s FROM element_info WHERE eid=%d";
const wchar_t* const kQuestionField = L"SELECT %s FROM question WHERE qid=%d";
const wchar_t* const kQuestionMode = L"SELECT mode FROM question WHERE qid=%d";
const wchar_t* const kLineBreak = L"\r\n";

// Text: a missing row or a failed query leaves the held text as it was.
bool loadText(std::optional<std::wstring>& value, ConnectionRef& conn, const wchar_t* format,
              const wchar_t* column, int id) {
    if (!value) value.emplace();
    return getSqlString(conn, *value, format, column, id);
}

bool loadInt(std::optional<int>& value, ConnectionRef& conn, const wchar_t* format, const wchar_t* column,
             int id) {
    if (!value) value.emplace(0);
    try {
        *value = getSqlInt(conn, format, column, id);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool ElementTextField::load(ConnectionRef conn, int id) {
    return loadText(value, conn, kElementField, column, id);
}
bool ElementIntField::load(ConnectionRef conn, int id) {
    return loadInt(value, conn, kElementField, column, id);
}
bool QuestionTextField::load(ConnectionRef conn, int id) {
    return loadText(value, conn, kQuestionField, column, id);
}
bool QuestionIntField::load(ConnectionRef conn, int id) {
    return loadInt(value, conn, kQuestionField, column, id);
}

bool QuestionLinesField::load(ConnectionRef conn, int id) {
    if (!value) value.emplace();
    // Only split, never kept: one buffer per thread serves every field.
    thread_local std::wstring text;
    text.clear();
    bool found = getSqlString(conn, text, kQuestionField, column, id);
    // Split whatever came back: a missing row or NULL gives no lines.
    splitText(*value, text, kLineBreak);
    return found;
}

void splitText(LineList& out, const std::wstring& text, const std::wstring& separator) {
    out.clear();
    if (text.empty()) return;
    if (separator.empty()) {  // nothing to split at; searching for "" would never advance
        out.push_back(text);
        return;
    }
    // The lines are counted first, so the list is made once at its size.
    size_t lines = 1;
    for (size_t hit = 0; (hit = text.find(separator, hit)) != std::wstring::npos; hit += separator.size()) {
        ++lines;
    }
    out.reserve(lines);
    std::wstring::size_type start = 0;
    for (std::wstring::size_type hit; (hit = text.find(separator, start)) != std::wstring::npos;) {
        out.emplace_back(text, start, hit - start);
        start = hit + separator.size();
    }
    out.emplace_back(text, start, std::wstring::npos);
}

void joinText(std::wstring& out, const LineList& list, const std::wstring& separator) {
    out.clear();
    for (LineList::size_type i = 0; i < list.size(); ++i) {
        if (i) out += separator;
        out += list[i];
    }
}

ElementInfo::ElementInfo(const ConnectionRef& connection, int id) : conn(connection), eid(id) {}
const wchar_t* ElementInfo::author() { return authorField.get(conn, eid).c_str(); }
const wchar_t* ElementInfo::writer() { return writerField.get(conn, eid).c_str(); }
const wchar_t* ElementInfo::description() { return descriptionField.get(conn, eid).c_str(); }
int ElementInfo::ctime() { return ctimeField.get(conn, eid); }
int ElementInfo::utime() { return utimeField.get(conn, eid); }

Question::Question(const ConnectionRef& connection, int id) : conn(connection), qid(id) {}
const LineList& Question::question() { return questionField.get(conn, qid); }
const LineList& Question::answer() { return answerField.get(conn, qid); }
const LineList& Question::hint() { return hintField.get(conn, qid); }
const LineList& Question::description() { return descriptionField.get(conn, qid); }
const wchar_t* Question::wavfilename() { return wavfilenameField.get(conn, qid).c_str(); }
const LineList& Question::pronounce() { return pronounceField.get(conn, qid); }
int Question::ctime() { return ctimeField.get(conn, qid); }
int Question::utime() { return utimeField.get(conn, qid); }
const wchar_t* Question::ext1() { return ext1Field.get(conn, qid).c_str(); }
const wchar_t* Question::ext2() { return ext2Field.get(conn, qid).c_str(); }

ElementInfo getElementInfo(ConnectionRef& conn, int eid) { return ElementInfo(conn, eid); }
Question getQuestion(ConnectionRef& conn, int qid) { return Question(conn, qid); }

int getQuestionMode(ConnectionRef& conn, int qid) { return findSqlInt(conn, kQuestionMode, qid); }
