// A second process writing the database the way the study program's library does: the tests'
// own test-db-writer (tests/tools/test-db-writer.cpp), started beside the code under test.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// One running test-db-writer. start() returns once it holds the write lock (and has written its
// patches), or has failed; finish() lets it drop the lock and end. The destructor finishes it.
class WriterProcess {
public:
    WriterProcess() = default;
    ~WriterProcess();
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // Starts the writer on db with its options (see the program's usage), adding --hold-stdin
    // when holdUntilFinish is set. True when it printed "locked"; false when it could not be
    // started or ended first (busy, error).
    bool start(const std::string& db, const std::vector<std::string>& options, bool holdUntilFinish = true);
    // Closes the writer's standard input and waits for it; its exit code (-1 if none ran).
    int finish();
    // What the writer printed so far ("locked", "busy", ...).
    const std::string& output() const { return output_; }

private:
    bool readLine(std::string* line);

    std::string output_;
#ifdef _WIN32
    void* process_ = nullptr;    // HANDLE
    void* toChild_ = nullptr;    // write end of its standard input
    void* fromChild_ = nullptr;  // read end of its standard output
#else
    int pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
#endif
};

// Runs the writer to its end: for one write transaction that is committed and released at once.
// Its exit code (0 = written and released).
int runWriter(const std::string& db, const std::vector<std::string>& options);

// The --patch arguments that write bytes at offset.
std::vector<std::string> patchArgs(unsigned long long offset, const std::string& bytes);

}  // namespace testsupport
