// Writing the tools' text to a console as wide characters and to anything else as bytes.
#include "tools/common/ConsoleText.h"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <cwchar>
#endif

#include "platform/TextConvert.h"

namespace consoletext {

#ifdef _WIN32

namespace {

HANDLE handleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// Writes to the console in pieces: a single large WriteConsoleW fails on older systems. A piece
// never ends between the two halves of a surrogate pair.
void writeConsole(HANDLE console, const std::wstring& text) {
    const size_t kPiece = 8192;
    size_t done = 0;
    while (done < text.size()) {
        size_t count = text.size() - done < kPiece ? text.size() - done : kPiece;
        if (done + count < text.size() && IS_HIGH_SURROGATE(text[done + count - 1])) --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

}  // namespace

bool isConsole(std::FILE* stream) {
    DWORD mode = 0;
    HANDLE handle = handleOf(stream);
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void writeLine(std::FILE* stream, const std::wstring& text) {
    if (isConsole(stream)) {
        std::fflush(stream);  // what the run-time library holds comes first
        writeConsole(handleOf(stream), text + L"\n");
        return;
    }
    const std::string bytes = redirectedText(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
}

void writeUtf8Line(std::FILE* stream, const std::string& utf8) {
    if (isConsole(stream)) {
        std::fflush(stream);
        writeConsole(handleOf(stream), sqliteplus::fromUtf8(utf8.c_str()) + L"\n");
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fputc('\n', stream);
}

std::string redirectedText(const std::wstring& text) {
    // A process without a console (started from a program's pipes) has no output code page.
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = CP_ACP;
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, &out[0], bytes, nullptr, nullptr);
    return out;
}

std::wstring fromSystemText(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, &out[0], count);
    return out;
}

#else

bool isConsole(std::FILE*) { return false; }

void writeLine(std::FILE* stream, const std::wstring& text) { writeUtf8Line(stream, redirectedText(text)); }

void writeUtf8Line(std::FILE* stream, const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fputc('\n', stream);
}

std::string redirectedText(const std::wstring& text) { return sqliteplus::toUtf8(text); }

std::wstring fromSystemText(const std::string& text) {
    // The locale's character set; a byte it cannot read stands as U+FFFD.
    std::wstring out;
    std::mbstate_t state{};
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, p, static_cast<size_t>(end - p), &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            out += L'\uFFFD';
            state = std::mbstate_t{};
            ++p;
        } else {
            out += c;
            p += n == 0 ? 1 : n;
        }
    }
    return out;
}

#endif

}  // namespace consoletext
