// Every text the export command (出力) shows, in one table (ExportMessages.cpp): its questions,
// the closing message of each outcome, and the lines a rescued export adds to its message. A %s in
// a text takes, in order, what its line below says: names are passed display-safe (DisplayText.h),
// numbers as their decimal digits.
#pragma once

#include "export/ExportJob.h"

enum class ExportMessage {
    AskExport,     // %s the collection's path, %s its folder
    AskOverwrite,  // %s the folder; いいえ is the default
    FileInTheWay,  // %s the file
    LinkInTheWay,  // %s the link
    FolderHeld,    // %s the folder
    RemoveFailed,  // %s the folder
    Done,
    DoneOldKept,  // %s where the earlier folder stays
    FileFailed,
    NewKept,           // %s the folder, %s where the new one is
    NewKeptNameTaken,  // the same
    OldIsAt,           // added to NewKept: %s where the earlier folder is
    NothingChosen,
    NoSuchElement,
    NoCollections,
    NoDesktop,
    PathTooLong,
    DifferentFolder,  // %s the entry found
    DatabaseBusy,
    DatabaseDamaged,
    DatabaseIoError,
    OutOfMemory,
    DatabaseError,
    TooManyBlocks,
    AskRescue,  // いいえ is the default
    RescueFailed,
    RescueTargetLost,
    RescuedQuestions,      // added to Done, DoneOldKept: %s the number of questions written
    RescueHitCollections,  // %s the collections that lost questions, %s the questions lost
    RescueHitPath,         // one line per such collection: %s its path
    RescueHitMore,         // %s the collections not listed
    RescueLostWhole,       // %s the folders and collections lost whole
    RescueLinksLost,       // the tables that link collections and questions were hit
};

const wchar_t* exportText(ExportMessage message);

// The message of an outcome that ends the command; null for Ready.
const wchar_t* exportText(ExportStatus status);
