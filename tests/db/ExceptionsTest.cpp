// The exception family of the database layer: what() names the class so a reporter can print
// "class : message", the message carries the text, and all of them are caught as SqliteException.
#include "db/SqliteException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string>

using namespace sqliteplus;

namespace {

struct Case {
    const char* className;
    std::function<void()> raise;
};

TEST(ExceptionsTest, WhatNamesTheClassAndMessageHoldsTheText) {
    const Case cases[] = {
        {"SqliteException", [] { throw SqliteException("plain text"); }},
        {"QueryException", [] { throw QueryException("plain text", 1); }},
        {"ConnectionException", [] { throw ConnectionException("plain text"); }},
        {"OutOfBoundsException", [] { throw OutOfBoundsException("plain text"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        bool caught = false;
        try {
            c.raise();
        } catch (const SqliteException& e) {
            caught = true;
            EXPECT_STREQ(c.className, e.what());
            EXPECT_EQ("plain text", e.message);
            EXPECT_STREQ("plain text", e.getMessage());
        }
        EXPECT_TRUE(caught);
    }
}

TEST(ExceptionsTest, CaughtAsStdExceptionStillNamesTheClass) {
    try {
        throw ConnectionException("Can't open x.db");
    } catch (const std::exception& e) {
        EXPECT_STREQ("ConnectionException", e.what());
    }
}

TEST(ExceptionsTest, QueryExceptionKeepsTheResultCode) {
    try {
        throw QueryException("no such table: folder", 1);
    } catch (const QueryException& e) {
        EXPECT_EQ(1, e.code);
        EXPECT_EQ("no such table: folder", e.message);
    }
    QueryException layerFault("the layer found it", 0);
    EXPECT_EQ(0, layerFault.code);
}

// Messages are narrow text in the ANSI code page: any bytes, kept exactly.
TEST(ExceptionsTest, MessageKeepsArbitraryBytes) {
    const std::string sjis = "Can't open C:\\\x93\xFA\x96\x7B\\pss.db";
    ConnectionException e(sjis.c_str());
    EXPECT_EQ(sjis, e.message);
    EXPECT_EQ(sjis.size(), std::strlen(e.getMessage()));
    EXPECT_EQ("", SqliteException("").message);
}

TEST(ExceptionsTest, CopiesAreIndependentAndKeepTheirClass) {
    QueryException original("syntax error", 1);
    QueryException copy(original);
    original.message = "changed";
    original.code = 21;
    EXPECT_EQ("syntax error", copy.message);
    EXPECT_EQ(1, copy.code);
    EXPECT_STREQ("QueryException", copy.what());

    OutOfBoundsException assigned("first");
    assigned = OutOfBoundsException("second");
    EXPECT_EQ("second", assigned.message);

    // Rethrown as a copy through the base reference, the dynamic class survives.
    try {
        try {
            throw OutOfBoundsException("column 9");
        } catch (const SqliteException&) {
            throw;
        }
    } catch (const SqliteException& e) {
        EXPECT_STREQ("OutOfBoundsException", e.what());
        SqliteException sliced = e;  // a plain copy of the base part names the base class
        EXPECT_STREQ("SqliteException", sliced.what());
        EXPECT_EQ("column 9", sliced.message);
    }
}

}  // namespace
