// The caches of a connection never change an answer: statements in random order through one
// long-lived connection give the library's recorded answers; random statements give the same rows
// and errors on a long-lived connection as on a fresh one, on the fixtures and on damaged copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Differential.h"
#include "support/TestSupport.h"

using namespace differential;

namespace {

const char* const kDatabases[] = {"study_small.db", "study_empty.db", "format_stress.db", "edge_numbers.db"};

// A copy of the file with a few bytes changed at random past page 1 (so that it still opens).
std::string damagedCopy(const std::string& bytes, std::mt19937& rng) {
    std::string copy = bytes;
    if (copy.size() <= 1024) return copy;
    std::uniform_int_distribution<size_t> at(1024, copy.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 6; i++) copy[at(rng)] = char(byte(rng));
    return copy;
}

class DifferentialTest : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(DifferentialTest, RecordedAnswersHoldInAnyOrderOnALongLivedConnection) {
    const std::string path = testsupport::fixturePath(GetParam());
    querynotation::ExpectedFile expected = expectedOf(path);
    std::vector<size_t> order(expected.blocks.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::mt19937 rng(23);
    LongLived db(path);
    ASSERT_NE(db.db(), nullptr);
    int failures = 0;
    for (int round = 0; round < 2 && failures < 10; round++) {
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t i : order) {
            const querynotation::Block& block = expected.blocks[i];
            if (db.run(block.sql) != block.lines) {
                ADD_FAILURE() << "line " << block.lineNumber << ": " << block.sql;
                if (++failures == 10) break;
            }
        }
    }
}

TEST_P(DifferentialTest, RandomStatementsAgreeOnLongLivedAndFreshConnections) {
    const std::string path = testsupport::fixturePath(GetParam());
    LongLived db(path);
    ASSERT_NE(db.db(), nullptr);
    StatementGenerator generator(readShapes(db.db()), 2023);
    int failures = 0;
    for (int i = 0; i < 300 && failures < 10; i++) {
        std::string sql = generator.next();
        std::vector<std::string> fresh = runFresh(path, sql);
        if (db.run(sql) != fresh) {
            ADD_FAILURE() << sql;
            failures++;
        }
        std::pair<std::string, std::string> pair = generator.equalityAndScan();
        if (!pair.first.empty() && db.run(pair.first) != runFresh(path, pair.second)) {
            ADD_FAILURE() << pair.first;
            failures++;
        }
        // A number beyond 32 or 64 bits, through the long-lived connection and a fresh one,
        // against the number it is read as.
        std::pair<std::string, std::string> numbers = generator.numberPair();
        std::vector<std::string> wide = db.run(numbers.first);
        if (wide != runFresh(path, numbers.first) || wide != db.run(numbers.second)) {
            ADD_FAILURE() << numbers.first << "\n  against " << numbers.second;
            failures++;
        }
    }
}

TEST_P(DifferentialTest, DamagedCopiesGiveTheSameAnswersOnLongLivedAndFreshConnections) {
    const std::string original = testsupport::fixturePath(GetParam());
    const std::string bytes = testsupport::readFile(original);
    std::vector<TableShape> shapes;
    {
        LongLived db(original);
        ASSERT_NE(db.db(), nullptr);
        shapes = readShapes(db.db());
    }
    querynotation::ExpectedFile expected = expectedOf(original);
    testsupport::TempDir dir;
    std::mt19937 rng(1723);
    int failures = 0;
    size_t errors = 0;
    for (int copy = 0; copy < 6 && failures < 10; copy++) {
        const std::string path = dir.file("damaged" + std::to_string(copy) + ".db");
        ASSERT_TRUE(testsupport::writeFile(path, damagedCopy(bytes, rng)));
        LongLived db(path);
        if (!db.db()) continue;  // the damage is in the schema: nothing to compare
        StatementGenerator generator(shapes, 99 + copy);
        std::vector<std::string> statements;
        for (int i = 0; i < 60; i++) statements.push_back(generator.next());
        for (int i = 0; i < 10; i++) {
            // On a damaged file too, a wide number and the number it is read as meet the same
            // rows and the same damage.
            std::pair<std::string, std::string> numbers = generator.numberPair();
            if (db.run(numbers.first) != db.run(numbers.second)) {
                ADD_FAILURE() << "copy " << copy << ": " << numbers.first << "\n  against " << numbers.second;
                if (++failures == 10) break;
            }
            statements.push_back(numbers.first);
        }
        for (size_t i = 0; i < expected.blocks.size(); i += 7) statements.push_back(expected.blocks[i].sql);
        std::shuffle(statements.begin(), statements.end(), rng);
        for (int i = 0; i < 30; i++) {
            std::pair<std::string, std::string> pair = generator.equalityAndScan();
            if (pair.first.empty()) break;
            // Both on the long-lived connection: its in-memory index against a scan of the table.
            std::vector<std::string> scanned = db.run(pair.second);
            if (db.run(pair.first) != scanned) {
                ADD_FAILURE() << "copy " << copy << ": " << pair.first;
                if (++failures == 10) break;
            }
        }
        for (const std::string& sql : statements) {
            std::vector<std::string> fresh = runFresh(path, sql);
            if (!fresh.empty() && fresh.back().rfind("E: ", 0) == 0) errors++;
            if (db.run(sql) != fresh) {
                ADD_FAILURE() << "copy " << copy << ": " << sql;
                if (++failures == 10) break;
            }
        }
    }
    if (std::string(GetParam()) != "study_empty.db") {
        EXPECT_GT(errors, 0u) << "no statement met the damage";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DifferentialTest, ::testing::ValuesIn(kDatabases),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });
