// PssDbWriter: writes one element of the P-Study System database (a folder or a section) with
// everything below it as one pss-db document, a UTF-8 XML file that other programs read. The
// document is streamed: each line is formatted, converted and handed to the file the moment its
// value is known; no tree and no whole-file buffer exist. PssDbWriter.cpp states the format.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_set>

#include "model/Records.h"

// One writer writes exactly one file: construct it on a connection, call writeFile once.
class PssDbWriter {
public:
    explicit PssDbWriter(const ConnectionRef& conn);
    ~PssDbWriter();
    PssDbWriter(const PssDbWriter&) = delete;
    PssDbWriter& operator=(const PssDbWriter&) = delete;

    // Writes element eid and everything below it to path (created or truncated). True only when
    // the whole document reached the file. False when the file cannot be opened, when a write or
    // the closing fails (a full disk), or when an exception escapes the database model during the
    // walk; in the last two cases the partial file is deleted.
    bool writeFile(int eid, const std::wstring& path);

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

private:
    // One "<tag>%s</tag>" line whose value is passed through escapeXml.
    void writeEscaped(int depth, const wchar_t* format, const std::wstring& value);
    void writeBytes(const char* data, size_t size);

    FILE* file = nullptr;                 // open only inside writeFile
    std::wstring lineText;                // text of the line being written
    ConnectionRef db;                     // the writer's own counted reference
    bool writeFailed = false;             // a write to file came up short; the walk stops
    std::unordered_set<int> openFolders;  // folders whose block is open: a child among them is a cycle
};

// The non-empty lines joined by CR LF (none before the first or after the last); the empty
// string when no line has text.
std::wstring joinLines(const LineList& lines);
