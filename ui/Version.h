// The program's version, shown in the main dialog's caption and in the about box.
#pragma once

constexpr const wchar_t* kAppVersion = L"1.0.0";
