// test-export-helper (tests/tools/test-export-helper.cpp) started from a test: a second program
// holding a folder open, or an export to be killed half-way. Windows only.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

namespace exporttest {

class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Starts the helper with args; its standard input and output are pipes of this object.
    bool start(const std::vector<std::wstring>& args);
    // The next line the helper prints ("" when it ended without one).
    std::string readLine();
    // Ends its standard input and waits for it; its exit code (-1 when none ran).
    int finish();
    // Kills it at once, wherever it is, as the system does at log-off or a crash.
    void kill();

private:
    HANDLE process = nullptr;
    HANDLE toChild = nullptr;
    HANDLE fromChild = nullptr;
};

// Starts a helper "hold FOLDER PATTERN SHARE MS" and waits until it holds the folder; false when
// it never appeared.
bool startHolding(HelperProcess& helper, const std::wstring& folder, const std::wstring& pattern,
                  const wchar_t* share, int ms);

}  // namespace exporttest

#endif
