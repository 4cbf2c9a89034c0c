// The I/O floor of an export: the time to read a database file whole and to write a document of
// a given size, which no export of that database can beat. The benchmarks print their figures as
// a ratio to it (x_io_floor), per statement where a figure is one statement's: the floor's share
// of one statement is the floor divided by the statements an export of the same database runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace iofloor {

// The median of five rounds of reading database and writing documentBytes to scratch (created
// and removed), in seconds; 0 when a file cannot be used.
inline double seconds(const std::string& database, uint64_t documentBytes, const std::string& scratch) {
    std::vector<char> buffer(64 * 1024, 'x');
    std::vector<double> rounds;
    for (int round = 0; round < 5; round++) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* in = std::fopen(database.c_str(), "rb");
        if (!in) return 0;
        while (std::fread(buffer.data(), 1, buffer.size(), in) == buffer.size()) {
        }
        std::fclose(in);
        std::FILE* out = std::fopen(scratch.c_str(), "wb");
        if (!out) return 0;
        for (uint64_t left = documentBytes; left > 0;) {
            const size_t n = left < buffer.size() ? size_t(left) : buffer.size();
            std::fwrite(buffer.data(), 1, n, out);
            left -= n;
        }
        std::fclose(out);
        rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::remove(scratch.c_str());
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace iofloor
