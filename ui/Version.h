// The program's version, shown in the main dialog's caption and in the about box. The number is
// set once, as the project version in the top CMakeLists.txt; the build hands it to the compiler
// as QUORVANE_VERSION and writes the same number into every executable's version resource and into
// the release's file names.
#pragma once

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION comes from the build (the project version in CMakeLists.txt)"
#endif

constexpr const wchar_t* kAppVersion = L"" QUORVANE_VERSION;
