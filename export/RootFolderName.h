// The one name of the root folder, which has none in the database: the folder tree shows it as
// the root's item, the main dialog's field in brackets, and the root's export is written into a
// folder of this name. They must agree, so it is written here alone.
#pragma once

inline constexpr wchar_t kRootFolderName[] = L"ルートフォルダ";
