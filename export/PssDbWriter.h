// PssDbWriter: writes one element of the P-Study System database (a folder or a section) with
// everything below it as one pss-db document, a UTF-8 XML file that other programs read. The
// document is streamed: each line is formatted, converted and handed to the file the moment its
// value is known; no tree and no whole-file buffer exist. PssDbWriter.cpp states the format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/Records.h"

// Why writeFile returned false.
enum class WriteFailure {
    None,
    CannotOpen,       // the file could not be created (no such folder, access denied)
    WriteFailed,      // a write, the flush or the close failed (a full disk)
    DatabaseBusy,     // another program holds the database's write lock
    DatabaseDamaged,  // a page of the database is malformed
    DatabaseIoError,  // reading the database file failed
    OutOfMemory,
    DatabaseError,  // any other failed statement (a missing table, ...)
    TooManyBlocks,  // folders listed inside each other so often that the walk would not end in time
};

// The failure of a statement (its SQLite result code) as the reason an export stops.
WriteFailure classifyReadFailure(int code);

// One writer writes exactly one file: construct it on a connection, call writeFile once.
class PssDbWriter {
public:
    explicit PssDbWriter(const ConnectionRef& conn);
    ~PssDbWriter();
    PssDbWriter(const PssDbWriter&) = delete;
    PssDbWriter& operator=(const PssDbWriter&) = delete;

    // Writes element eid and everything below it to path (created or truncated). True only when
    // the whole document, read in one consistent state of the database, reached the file. False
    // when the file cannot be opened, when the database's read lock cannot be taken, when a
    // statement of the walk fails for any reason other than a missing row, when the folder
    // structure would need more blocks than folderWalkBudget, or when a write or the closing
    // fails (a full disk); failure() then says which, and nothing is left at path.
    bool writeFile(int eid, const std::wstring& path);
    WriteFailure getFailure() const { return failure; }
    // The database's own text for a failed read ("database disk image is malformed"), in the
    // system ANSI code page; empty for failures of the file.
    const std::string& getFailureDetail() const { return failureDetail; }

    // The blocks of the document, at indentation depth (one space per level). They write
    // nothing while no file is open.
    void writeElement(int eid, int depth);
    void writeElementInfo(int eid, int depth);
    void writeProblem(int qid, int depth);

    // One line from a wide format (%s a wide string, %d a 32-bit integer) ending in "\n",
    // written as UTF-8 however long it is.
    void writeLine(const wchar_t* format, ...);
    void writeIndent(int depth);  // depth space bytes

    // text with & < > replaced by &amp; &lt; &gt;; quotes, apostrophes and control characters
    // pass unchanged.
    static std::wstring escapeXml(const std::wstring& text);
    // The same text in out, replacing what it held.
    static void escapeXmlInto(std::wstring& out, const std::wstring& text);

private:
    struct FolderFrame;
    class ElementWriter;  // the visitor of the folder walk that writes the blocks
    // The element-info block with path as its <name>.
    void writeElementInfo(int eid, int depth, const std::wstring& path);
    // One "<tag>%s</tag>" line whose value is passed through escapeXml.
    void writeEscaped(int depth, const wchar_t* format, const std::wstring& value);
    // The same for stored lines, joined by joinLines.
    void writeJoined(int depth, const wchar_t* format, const LineList& lines);
    void writeBytes(const char* data, size_t size);  // into pending
    void flushPending();                             // pending to the file
    // Records the first reason to stop; nothing more is read or written after it.
    void stop(WriteFailure why, const std::string& detail);
    bool stopped() const { return failure != WriteFailure::None; }
    // Stops when a statement on db has failed since the walk began; false when stopped.
    bool checkRead();

    FILE* file = nullptr;                       // open only inside writeFile
    std::string pending;                        // UTF-8 bytes not yet handed to the file
    std::wstring lineText;                      // text of the line being written
    std::wstring escapedText;                   // the value of an escaped line
    std::wstring joinedText;                    // stored lines joined, before escaping
    ConnectionRef db;                           // the writer's own counted reference
    WriteFailure failure = WriteFailure::None;  // the first reason the document is not complete
    std::string failureDetail;                  // the database's text for a failed read
    int64_t blocksLeft = 0;                     // element blocks the walk may still begin
    std::wstring walkPath;                      // the known paths of the open folders (FolderFrame)
    std::wstring folderPathText;                // the path of the folder an element is written in
    std::wstring elementPathText;               // the element's <name>
};

// The non-empty lines joined by CR LF (none before the first or after the last); the empty
// string when no line has text.
std::wstring joinLines(const LineList& lines);
// The same text in out, replacing what it held; its memory serves again.
void joinLinesInto(std::wstring& out, const LineList& lines);
