// The pss-db writer. It walks the folder tree below one element through the database model, one
// element and one question at a time, and writes each line as soon as its value is known. It only
// reads the database. The document is a file format that other programs read, so every byte
// below is fixed:
//
//   UTF-8 without a byte-order mark; every line ends in one LF (the file is binary, so no CR is
//   ever added); indentation is one space per level, never a tab; no attributes, comments or
//   document type. A CR appears only inside a multi-line value, as the CR LF between its lines.
//
//   indent  line                                         value
//   0       <?xml version="1.0" encoding="UTF-8" ?>
//   0       <pss-db>
//   1        <version>1.0</version>
//   1        element block of the exported element
//   0       </pss-db>
//
//   element block at d, folder (type 0; the root folder 0 always):
//   d       <folder>
//   d+1     element-info block
//   d+1     element block of each child, in the folder table's row order (kinds interleaved)
//   d       </folder>
//
//   element block at d, section (any other type, also -1 when the type cannot be read):
//   d       <section>
//   d+1     element-info block
//   d+1     problem block of each question, in the section table's rowid order
//   d       </section>
//
//   element-info block at d:
//   d       <element-info>
//   d+1     <name>%s</name>                              element path (A/B/C), escaped
//   d+1     <author>%s</author>                          escaped
//   d+1     <writer>%s</writer>                          escaped
//   d+1     <description>%s</description>                escaped
//   d+1     <ctime>%d</ctime>
//   d+1     <utime>%d</utime>
//   d       </element-info>
//
//   problem block at d:
//   d       <problem>
//   d+1     <qid>%d</qid>                                written before the record is read
//   d+1     <question>%s</question>                      joined, escaped
//   d+1     <answer>%s</answer>                          joined, escaped
//   d+1     <hint>%s</hint>                              joined, escaped
//   d+1     <description>%s</description>                joined, escaped
//   d+1     <wavfilename>%s</wavfilename>                escaped
//   d+1     <url>%s</url>                                column ext1, escaped
//   d+1     <qvoicefilename>%s</qvoicefilename>          column ext2, escaped
//   d+1     <pronounce>%s</pronounce>                    joined, escaped
//   d+1     <mode>%d</mode>                              own query; -1 when unreadable
//   d+1     <ctime>%d</ctime>
//   d+1     <utime>%d</utime>
//   d       </problem>
//
// "Joined" is joinLines: the stored lines without the empty ones, CR LF between them. Every line
// is written whatever its value; a value that cannot be read is written as the model yields it
// (the empty text, 0, no lines).
//
// The root folder is always written as a folder. Its information comes from an element_info row
// of eid 0 when the database has one, and is empty (empty texts, 0 for the times) when it has
// none, as for any element without a row; its name line is its path, the empty text.
//
// The whole document is read under one shared lock of the database: a statement stays open for
// the walk. The document is then one consistent state of the database even while P-Study System
// is running, and the engine keeps its page cache between the walk's many small statements
// instead of locking, probing for a journal and re-reading pages for each one (about three
// quarters of the export's time without it). When that lock cannot be taken (P-Study System is
// writing), nothing is exported.
//
// A value that is absent (no row, NULL) is written as the model gives it. A statement that fails
// (a busy or damaged database, an I/O error, no memory) is not absent data: the model notes it on
// the connection, and the walk stops there and deletes the partial file, so a document is either
// complete or not there at all.
//
// The folder table belongs to another program and may hold a cycle. The walk keeps the folders
// whose blocks are open; a child that is one of them is skipped with a diagnostic line, so the
// walk always ends. The walk is iterative, so a deep tree cannot exhaust the stack. An element
// that two folders list is not a cycle and is written under both. Folders listed inside each
// other many times over are not a cycle either, but their blocks multiply with every level: the
// walk stops when it would write more blocks than folderWalkBudget allows.
#include "export/PssDbWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "db/SqliteCursor.h"
#include "db/SqliteException.h"
#include "model/FolderHierarchy.h"
#include "model/FolderWalk.h"
#include "platform/Diagnostics.h"
#include "platform/TextConvert.h"
#include "platform/WideFormat.h"

namespace {

// The document's many short lines are handed to the file in blocks of about this size.
constexpr size_t kStreamBufferSize = 64 * 1024;

FILE* openForWriting(const std::wstring& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(sqliteplus::toUtf8(path).c_str(), "wb");
#endif
}

// Deletes the partial document. Only a regular file is removed: the path may name a device (the
// writer can be pointed at one), and a device must never be unlinked, least of all as root.
void removePartialFile(const std::wstring& path) {
#ifdef _WIN32
    _wremove(path.c_str());  // removes files only; devices and folders are refused
#else
    const std::string native = sqliteplus::toUtf8(path);
    struct stat info;
    if (stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(native.c_str());
#endif
}

// Diagnostics are narrow text in the system's own character set.
std::string narrowForDiagnostics(const std::wstring& text) {
#ifdef _WIN32
    return sqliteplus::toAnsi(text);
#else
    return sqliteplus::toUtf8(text);
#endif
}

}  // namespace

// One open folder of the walk. When the walk
// knows the folder's whole path (pathKnown), the path buffer holds it from pathStart on, for
// pathLength characters: a folder's path begins with its parent's, so the open folders share one
// buffer instead of each holding a copy, which a deep tree would make as large as the square of
// its depth. Everything after a folder's path in the buffer belongs to folders closed since.
struct PssDbWriter::FolderFrame {
    int fid;    // the folder's eid
    int depth;  // indentation of its <folder> line
    bool pathKnown;
    size_t pathStart;
    size_t pathLength;
};

PssDbWriter::PssDbWriter(const ConnectionRef& conn) : db(conn) {}

PssDbWriter::~PssDbWriter() {
    // writeFile always closes; this only guards against a stream left open by misuse.
    if (file) std::fclose(file);
}

bool PssDbWriter::writeFile(int eid, const std::wstring& path) {
    if (file) return false;  // one document at a time
    failure = WriteFailure::None;
    failureDetail.clear();
    blocksLeft = 0;
    db->clearFailure();

    // The model turns database errors into values, but a few exceptions (allocation failures,
    // errors outside the database layer) can still pass through it. A document cut off by one
    // must not be left behind looking complete.
    bool walked = false;
    std::optional<ReadSnapshot> snapshot;
    try {
        // The lock comes first: while P-Study System is writing, the file is not even created.
        snapshot.emplace(db);
        if (checkRead()) blocksLeft = folderWalkBudget(db);
        if (!checkRead()) {
            platform::diagnostic("PssDbWriter : nothing written: %s\n", failureDetail.c_str());
            return false;
        }
        file = openForWriting(path);
        if (!file) {
            stop(WriteFailure::CannotOpen, "");
            return false;
        }
        // The writer gathers lines in a buffer of its own and hands the stream whole blocks, so
        // the stream keeps none: one write per block, and no call per line into the C library.
        std::setvbuf(file, nullptr, _IONBF, 0);
        pending.clear();
        pending.reserve(kStreamBufferSize + kStreamBufferSize / 4);
        writeLine(L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n");
        writeLine(L"<pss-db>\n");
        writeIndent(1);
        writeLine(L"<version>1.0</version>\n");
        writeElement(eid, 1);
        writeLine(L"</pss-db>\n");
        walked = true;
    } catch (const std::bad_alloc&) {
        platform::diagnostic("PssDbWriter : out of memory\n");
        stop(WriteFailure::OutOfMemory, "out of memory");
    } catch (const sqliteplus::SqliteException& e) {
        platform::diagnostic("%s : %s\n", e.what(), e.getMessage());
        stop(WriteFailure::DatabaseError, e.getMessage());
    } catch (const std::wstring& message) {
        platform::diagnostic("PssDbWriter : %s\n", narrowForDiagnostics(message).c_str());
        stop(WriteFailure::DatabaseError, narrowForDiagnostics(message));
    } catch (const std::exception& e) {
        platform::diagnostic("PssDbWriter : %s\n", e.what());
        stop(WriteFailure::DatabaseError, e.what());
    } catch (...) {
        platform::diagnostic("PssDbWriter : unknown exception\n");
        stop(WriteFailure::DatabaseError, "unknown exception");
    }
    snapshot.reset();
    if (!file) return false;  // an exception before the file was opened

    // A full disk may show only when the buffer is flushed or the file closed.
    if (walked && !stopped()) flushPending();
    pending.clear();
    bool flushed = !stopped() && std::fflush(file) == 0 && !std::ferror(file);
    if (std::fclose(file) != 0) flushed = false;
    file = nullptr;
    if (!flushed) stop(WriteFailure::WriteFailed, "");
    if (walked && !stopped()) return true;
    if (failure == WriteFailure::WriteFailed) {
        platform::diagnostic("PssDbWriter : writing the file failed\n");
    } else {
        platform::diagnostic("PssDbWriter : export stopped: %s\n", failureDetail.c_str());
    }
    removePartialFile(path);
    return false;
}

void PssDbWriter::stop(WriteFailure why, const std::string& detail) {
    if (failure != WriteFailure::None) return;  // the first cause is the one reported
    failure = why;
    failureDetail = detail;
}

bool PssDbWriter::checkRead() {
    const sqliteplus::QueryFailure& read = db->getFailure();
    if (read.failed) stop(classifyReadFailure(read.code), read.message);
    return failure == WriteFailure::None;
}

// Writes the blocks of the elements that the walk visits (FolderWalk, in the folder table's
// order): a section whole when it is visited, a folder's start when it is entered and its end
// when it is left. The open folders' frames stand on a stack beside the walk's.
class PssDbWriter::ElementWriter final : public FolderWalkVisitor {
public:
    explicit ElementWriter(PssDbWriter& writer) : w(writer) {}

    // Writes the start of eid's block: a section whole (Leaf), a folder up to its element-info
    // block, leaving a frame for its children (Folder); Stop when a read failed first.
    Step begin(int id, int d, const FolderFrame* in) {
        const int type = id == 0 ? 0 : getElementType(w.db, id);
        if (!w.checkRead()) return Step::Stop;
        const bool whole = pathOf(id, in);
        if (type == 0) {
            w.writeIndent(d);
            w.writeLine(L"<folder>\n");
            w.writeElementInfo(id, d + 1, w.elementPathText);
            FolderFrame frame{id, d, whole, w.walkPath.size(), 0};
            if (whole) {
                frame.pathLength = w.elementPathText.size();
                // Below a known path the folder's own begins with it: only the rest is added.
                if (in != nullptr && in->pathKnown &&
                    w.elementPathText.compare(0, in->pathLength, w.folderPathText) == 0) {
                    frame.pathStart = in->pathStart;
                    w.walkPath.append(w.elementPathText, in->pathLength, std::wstring::npos);
                } else {
                    w.walkPath += w.elementPathText;
                }
            }
            open.push_back(frame);
            return Step::Folder;  // the walk reads its children next (getChildIds)
        }
        w.writeIndent(d);
        w.writeLine(L"<section>\n");
        w.writeElementInfo(id, d + 1, w.elementPathText);
        std::vector<int> qids;
        getQuestionIds(w.db, qids, id);
        if (!w.checkRead()) return Step::Stop;
        for (int qid : qids) {
            if (w.stopped()) return Step::Stop;
            w.writeProblem(qid, d + 1);
        }
        w.writeIndent(d);
        w.writeLine(L"</section>\n");
        return Step::Leaf;
    }

    Step item(const FolderChild& child, int) override {
        const FolderFrame& top = open.back();
        return begin(child.eid, top.depth + 1, &top);  // may grow open: top is not used after this
    }

    void leave(int) override {
        w.writeIndent(open.back().depth);
        w.writeLine(L"</folder>\n");
        open.pop_back();
    }

    void cycle(int fid, int child) override {
        platform::diagnostic(
            "PssDbWriter : folder %d contains folder %d, which encloses it; not written again\n", fid, child);
    }

    bool stopped() const override { return w.stopped(); }

private:
    // The <name> of element id, from the path of the folder it is written in where the walk has
    // it (buildPathBelow), and whether that path was whole.
    bool pathOf(int id, const FolderFrame* in) {
        w.elementPathText.clear();
        if (in == nullptr) return buildPath(w.db, w.elementPathText, id);
        w.walkPath.resize(in->pathStart + in->pathLength);  // what folders closed since added
        if (!in->pathKnown) return buildPath(w.db, w.elementPathText, id);
        w.folderPathText.assign(w.walkPath, in->pathStart, in->pathLength);
        return buildPathBelow(w.db, w.elementPathText, id, in->fid, w.folderPathText);
    }

    PssDbWriter& w;
    std::vector<FolderFrame> open;
};

void PssDbWriter::writeElement(int eid, int depth) {
    if (!file || stopped()) return;
    walkPath.clear();
    if (--blocksLeft < 0) {
        stop(WriteFailure::TooManyBlocks, "more element blocks than the folder table allows");
        return;
    }
    ElementWriter writer(*this);
    if (writer.begin(eid, depth, nullptr) != FolderWalkVisitor::Step::Folder) return;
    DatabaseOrderChildren children(db);
    FolderWalk walk(db, children, blocksLeft);
    switch (walk.run(eid, writer)) {
    case WalkEnd::Complete:
    case WalkEnd::Stopped: break;  // the reason is recorded
    case WalkEnd::ReadFailed: checkRead(); break;
    case WalkEnd::TooManyItems:
        stop(WriteFailure::TooManyBlocks, "more element blocks than the folder table allows");
        break;
    }
    blocksLeft = walk.itemsLeft();
}

void PssDbWriter::writeElementInfo(int eid, int depth) { writeElementInfo(eid, depth, elementPath(db, eid)); }

void PssDbWriter::writeElementInfo(int eid, int depth, const std::wstring& path) {
    if (!file || stopped()) return;
    writeIndent(depth);
    writeLine(L"<element-info>\n");
    // The root folder (0) too: its row, when the database has one, holds its information.
    ElementInfo info = getElementInfo(db, eid);
    writeEscaped(depth + 1, L"<name>%s</name>\n", path);
    writeEscaped(depth + 1, L"<author>%s</author>\n", info.author());
    writeEscaped(depth + 1, L"<writer>%s</writer>\n", info.writer());
    writeEscaped(depth + 1, L"<description>%s</description>\n", info.description());
    writeIndent(depth + 1);
    writeLine(L"<ctime>%d</ctime>\n", info.ctime());
    writeIndent(depth + 1);
    writeLine(L"<utime>%d</utime>\n", info.utime());
    writeIndent(depth);
    writeLine(L"</element-info>\n");
    checkRead();
}

void PssDbWriter::writeProblem(int qid, int depth) {
    if (!file || stopped()) return;
    writeIndent(depth);
    writeLine(L"<problem>\n");
    writeIndent(depth + 1);
    writeLine(L"<qid>%d</qid>\n", qid);
    Question q = getQuestion(db, qid);
    writeJoined(depth + 1, L"<question>%s</question>\n", q.question());
    writeJoined(depth + 1, L"<answer>%s</answer>\n", q.answer());
    writeJoined(depth + 1, L"<hint>%s</hint>\n", q.hint());
    writeJoined(depth + 1, L"<description>%s</description>\n", q.description());
    writeEscaped(depth + 1, L"<wavfilename>%s</wavfilename>\n", q.wavfilename());
    writeEscaped(depth + 1, L"<url>%s</url>\n", q.ext1());
    writeEscaped(depth + 1, L"<qvoicefilename>%s</qvoicefilename>\n", q.ext2());
    writeJoined(depth + 1, L"<pronounce>%s</pronounce>\n", q.pronounce());
    writeIndent(depth + 1);
    writeLine(L"<mode>%d</mode>\n", getQuestionMode(db, qid));
    writeIndent(depth + 1);
    writeLine(L"<ctime>%d</ctime>\n", q.ctime());
    writeIndent(depth + 1);
    writeLine(L"<utime>%d</utime>\n", q.utime());
    writeIndent(depth);
    writeLine(L"</problem>\n");
    checkRead();
}

void PssDbWriter::writeEscaped(int depth, const wchar_t* format, const std::wstring& value) {
    writeIndent(depth);
    escapeXmlInto(escapedText, value);
    // "<tag>%s</tag>\n", as every such line is: its parts are converted where they stand, with
    // no formatted copy of the line between. Any other format goes through the formatter.
    const wchar_t* const conversion = std::wcschr(format, L'%');
    if (!conversion || conversion[1] != L's' || std::wcschr(conversion + 2, L'%')) {
        writeLine(format, escapedText.c_str());
        return;
    }
    if (!file || stopped()) return;
    sqliteplus::appendUtf8(pending, format, static_cast<size_t>(conversion - format));
    sqliteplus::appendUtf8(pending, escapedText);  // up to a null character, as %s reads it
    sqliteplus::appendUtf8(pending, conversion + 2, std::wcslen(conversion + 2));
    if (pending.size() >= kStreamBufferSize) flushPending();
}

void PssDbWriter::writeJoined(int depth, const wchar_t* format, const LineList& lines) {
    joinLinesInto(joinedText, lines);
    writeEscaped(depth, format, joinedText);
}

void PssDbWriter::writeLine(const wchar_t* format, ...) {
    if (!file || stopped()) return;
    // The formatter returns the whole line, so a line of any length is written whole.
    va_list args;
    va_start(args, format);
    platform::vformatWideInto(lineText, format, args);
    va_end(args);
    sqliteplus::appendUtf8(pending, lineText);
    if (pending.size() >= kStreamBufferSize) flushPending();
}

void PssDbWriter::writeIndent(int depth) {
    static const char kSpaces[] = "                                ";  // 32 spaces
    constexpr int kChunk = static_cast<int>(sizeof(kSpaces) - 1);
    while (depth > 0 && file && !stopped()) {
        const int n = depth < kChunk ? depth : kChunk;
        writeBytes(kSpaces, static_cast<size_t>(n));
        depth -= n;
    }
}

void PssDbWriter::writeBytes(const char* data, size_t size) {
    pending.append(data, size);
    if (pending.size() >= kStreamBufferSize) flushPending();
}

void PssDbWriter::flushPending() {
    const size_t size = pending.size();
    if (size != 0 && std::fwrite(pending.data(), 1, size, file) != size) stop(WriteFailure::WriteFailed, "");
    pending.clear();
}

WriteFailure classifyReadFailure(int code) {
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return WriteFailure::DatabaseBusy;
    case SQLITE_CORRUPT: return WriteFailure::DatabaseDamaged;
    case SQLITE_IOERR: return WriteFailure::DatabaseIoError;
    case SQLITE_NOMEM: return WriteFailure::OutOfMemory;
    default: return WriteFailure::DatabaseError;
    }
}

std::wstring PssDbWriter::escapeXml(const std::wstring& text) {
    std::wstring out;
    escapeXmlInto(out, text);
    return out;
}

void PssDbWriter::escapeXmlInto(std::wstring& out, const std::wstring& text) {
    // One pass gives what replacing &, then <, then > in turn gives: no replacement inserts a
    // character that a later replacement looks for, and the & of "&lt;" is never escaped again.
    out.clear();
    out.reserve(text.size());
    size_t plain = 0;  // start of the characters not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const wchar_t* entity = c == L'&' ? L"&amp;" : c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : nullptr;
        if (!entity) continue;
        out.append(text, plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text, plain, std::wstring::npos);
}

std::wstring joinLines(const LineList& lines) {
    std::wstring out;
    joinLinesInto(out, lines);
    return out;
}

void joinLinesInto(std::wstring& out, const LineList& lines) {
    out.clear();
    for (const std::wstring& line : lines) {
        if (line.empty()) continue;
        if (!out.empty()) out += L"\r\n";
        out += line;
    }
}
