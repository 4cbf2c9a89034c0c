// Formats diagnostic lines and hands them to the program's sink, or to standard error.
#include "platform/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

DiagnosticSink currentSink = nullptr;

}  // namespace

void setDiagnosticSink(DiagnosticSink sink) { currentSink = sink; }

void diagnostic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        line.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    if (!currentSink) {
        std::fputs(line.c_str(), stderr);  // exactly as formatted
        std::fflush(stderr);
        return;
    }
    if (!line.empty() && line.back() == '\n') line.pop_back();
    currentSink(line);
}

}  // namespace platform
