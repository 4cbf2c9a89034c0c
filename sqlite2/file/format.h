/*
** Byte-level rules of the SQLite 2.8 file format ("2.1" on-disk format, file format 4 and 3),
** shared by the reader (pager.cpp, btree.cpp, the query engine) and by the builder (builder.cpp):
** page and cell geometry, the file's byte order, rowid keys, the record layout of table entries,
** the "looks like a number" test and the sortable number text of index keys.
**
** Nothing here reads a file. Every decoder takes a pointer and a length and checks both: bytes
** come from a file that may be damaged, so a bad length is reported, never followed.
*/
#ifndef QUORVANE_SQLITE2_FILE_FORMAT_H
#define QUORVANE_SQLITE2_FILE_FORMAT_H

#ifndef QUORVANE_LAYER_SQLITE2_FILE
#error "format.h is inside the engine: only code that links sqlite2_file may include it"
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sqlite2 {

// Page geometry. Pages count from 1; page number 0 means "no page".
constexpr uint32_t kPageSize = 1024;
constexpr uint32_t kPageHeaderSize = 8;      // right child, first cell, first free block
constexpr uint32_t kCellHeaderSize = 12;     // left child, key/data sizes, next cell
constexpr uint32_t kMaxLocalPayload = 236;   // payload bytes kept in the cell itself
constexpr uint32_t kOverflowCellSize = 252;  // a cell whose payload spills: 12 + 236 + 4
constexpr uint32_t kOverflowPayload = 1020;  // payload bytes per overflow page
constexpr uint32_t kMaxCellsPerPage = 63;
constexpr uint32_t kMaxPayload = 1048576 + 4;  // the library never stores more per entry
constexpr uint32_t kMasterRoot = 2;            // page 2 is always the root of sqlite_master
constexpr uint32_t kMagic = 0xDAE37528;

// The 47-character header string plus its NUL: the first 48 bytes of page 1.
extern const char kHeaderString[48];

// Page-1 field offsets (all native integers).
constexpr uint32_t kOffMagic = 48;
constexpr uint32_t kOffFreeList = 52;
constexpr uint32_t kOffFreeCount = 56;
constexpr uint32_t kOffSchemaCookie = 60;
constexpr uint32_t kOffFileFormat = 64;

// "Native" integers are stored in the byte order of the machine that wrote the file.
struct ByteOrder {
    bool bigEndian = false;
    uint32_t get32(const uint8_t* p) const;
    uint16_t get16(const uint8_t* p) const;
    void put32(uint8_t* p, uint32_t v) const;
    void put16(uint8_t* p, uint16_t v) const;
};

// Reads the magic at page-1 offset 48 in both orders. False when neither matches.
bool detectByteOrder(const uint8_t* page1, ByteOrder* out);

uint32_t getBE32(const uint8_t* p);
void putBE32(uint8_t* p, uint32_t v);

// Table keys: the 32-bit rowid with its top bit flipped, big-endian in every file, so that
// memcmp order is signed numeric order. Index keys end with the same 4 bytes.
void encodeRowidKey(int32_t rowid, uint8_t out[4]);
int32_t decodeRowidKey(const uint8_t in[4]);

// Size of a cell with the given payload (key + data) bytes: 12 + payload rounded up to 4, or 252
// when the payload spills onto overflow pages.
uint32_t cellSize(uint32_t payloadBytes);
// Number of overflow pages for a payload.
uint32_t overflowPageCount(uint32_t payloadBytes);

// --- Numbers -----------------------------------------------------------------------------

// The whole string is [+-]? digit+ ( . digit+ )? ( (e|E) [+-]? digit+ )? with ASCII digits.
bool looksLikeNumber(const char* z);
// C atof semantics ("12abc" is 12, "abc" is 0), independent of the C locale.
double textToDouble(const char* z);
// An optional sign followed by 1 to 10 digits whose value is at most 2147483647 (so
// "-2147483648" is not one: the library's test bounds the magnitude).
bool textIsInt32(const char* z, int32_t* out);
// A double as %.15g, the way the library returns computed reals ("7.0" -> "7", 1e20 -> "1e+20").
std::string formatDouble(double r);

// Appends the sortable text of r: byte order of the text equals numeric order.
void appendSortableNumber(std::string& out, double r);

// --- Index keys --------------------------------------------------------------------------

// Appends one index key field for a column value (nullptr = SQL NULL): "a\0" for NULL,
// "b" + sortable number + "\0" when the column is numeric and the value looks like a number,
// else "c" + the bytes + "\0".
void appendIndexField(std::string& key, const char* value, bool numericColumn);

// --- Records (the data part of a table entry) ---------------------------------------------

// One field of a decoded record: nullopt-like when null (size 0 in the file), otherwise the text
// without its terminating NUL.
struct FieldView {
    const char* text = nullptr;  // nullptr for SQL NULL; else NUL-terminated inside the record
    uint32_t size = 0;           // bytes before the NUL
};

// Decodes a record of nField fields from data[0..size). Checks that the offsets are in range and
// non-decreasing, that off(0) = (nField+1)*W, that the last offset equals size and that every
// non-empty field ends with its only NUL. A record of size 0 decodes as all NULL. Returns false
// when the record is malformed.
bool decodeRecord(const uint8_t* data, uint32_t size, int nField, std::vector<FieldView>* out);

// Encodes a record: one entry per column, nullopt for NULL (the INTEGER PRIMARY KEY column is
// always stored as NULL).
std::string encodeRecord(const std::vector<std::optional<std::string>>& fields);

}  // namespace sqlite2

#endif  // QUORVANE_SQLITE2_FILE_FORMAT_H
