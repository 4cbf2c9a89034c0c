// Lazily loaded records of one element_info row (ElementInfo) and one question row (Question).
// Making a record reads nothing; each field runs its own SELECT the first time it is asked for
// and keeps the value (also after a failed load: the empty text, 0 or no lines).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/QueryHelpers.h"

using LineList = std::vector<std::wstring>;

// Replaces out with the pieces of text between occurrences of separator (k separators give k+1
// pieces; the empty text gives none; an empty separator leaves the text in one piece).
void splitText(LineList& out, const std::wstring& text, const std::wstring& separator);
// Replaces out with the elements of list joined by separator.
void joinText(std::wstring& out, const LineList& list, const std::wstring& separator);

// A field bound to one column. The held value is absent until the first get().
template <typename T>
class RecordField {
public:
    explicit RecordField(const wchar_t* column) : column(column) {}

    virtual bool load(ConnectionRef conn, int id) = 0;
    const T& get(ConnectionRef& conn, int id) {
        if (!value) load(conn, id);
        return *value;
    }
    bool isLoaded() const { return value.has_value(); }

protected:
    ~RecordField() = default;  // destroyed as the concrete field
    // Held in place: a record's ten fields are made for every question written.
    std::optional<T> value;  // absent until loaded
    const wchar_t* column;   // fixed column name
};

class ElementTextField : public RecordField<std::wstring> {
public:
    using RecordField::RecordField;
    bool load(ConnectionRef conn, int id) override;
};
class ElementIntField : public RecordField<int> {
public:
    using RecordField::RecordField;
    bool load(ConnectionRef conn, int id) override;
};
class QuestionTextField : public RecordField<std::wstring> {
public:
    using RecordField::RecordField;
    bool load(ConnectionRef conn, int id) override;
};
class QuestionIntField : public RecordField<int> {
public:
    using RecordField::RecordField;
    bool load(ConnectionRef conn, int id) override;
};
class QuestionLinesField : public RecordField<LineList> {
public:
    using RecordField::RecordField;
    bool load(ConnectionRef conn, int id) override;
};

class ElementInfo {
public:
    ElementInfo(const ConnectionRef& conn, int eid);
    const wchar_t* author();
    const wchar_t* writer();
    const wchar_t* description();
    int ctime();
    int utime();
    int getId() const { return eid; }

private:
    ConnectionRef conn;
    int eid;
    ElementTextField authorField{L"author"};
    ElementTextField writerField{L"writer"};
    ElementTextField descriptionField{L"description"};
    ElementIntField ctimeField{L"ctime"};
    ElementIntField utimeField{L"utime"};
};

class Question {
public:
    Question(const ConnectionRef& conn, int qid);
    const LineList& question();
    const LineList& answer();
    const LineList& hint();
    const LineList& description();
    const wchar_t* wavfilename();
    const LineList& pronounce();
    int ctime();
    int utime();
    const wchar_t* ext1();
    const wchar_t* ext2();
    int getId() const { return qid; }

private:
    ConnectionRef conn;
    int qid;
    QuestionLinesField questionField{L"question"};
    QuestionLinesField answerField{L"answer"};
    QuestionLinesField hintField{L"hint"};
    QuestionLinesField descriptionField{L"description"};
    QuestionTextField wavfilenameField{L"wavfilename"};
    QuestionLinesField pronounceField{L"pronounce"};
    QuestionIntField ctimeField{L"ctime"};
    QuestionIntField utimeField{L"utime"};
    QuestionTextField ext1Field{L"ext1"};
    QuestionTextField ext2Field{L"ext2"};
};

ElementInfo getElementInfo(ConnectionRef& conn, int eid);
Question getQuestion(ConnectionRef& conn, int qid);
// The question's mode, read by its own statement; -1 when there is no row or the read failed.
int getQuestionMode(ConnectionRef& conn, int qid);
