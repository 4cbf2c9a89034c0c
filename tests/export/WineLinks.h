// Unix symbolic links made from a Windows test running under Wine: the links a user of Wine has
// in a folder, to files and folders elsewhere. Wine shows a link to a folder as a directory
// reparse point but a link to a file as a plain file, and its own file functions can neither
// make nor remove one, so the Unix tools do (ln, rm). Everywhere else these fail: the tests that
// need them are skipped.
#pragma once
#ifdef _WIN32

#include <string>

namespace exporttest {

// A Unix symbolic link at the Windows path link to the Windows path target; false when this is
// not Wine or the link could not be made.
bool makeUnixLink(const std::wstring& link, const std::wstring& target);
// Removes such a link itself (never its target).
void removeUnixLink(const std::wstring& link);

}  // namespace exporttest

#endif
