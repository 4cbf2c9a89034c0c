// The name of an export's folder, made from a collection's path: the characters and names that
// Windows would read otherwise, on every platform.
#include "export/FolderName.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

using testsupport::narrow;

struct NameCase {
    const wchar_t* name;
    const wchar_t* expected;
};

TEST(PrepareFolderName, ReplacesCharactersAndUnsafeNames) {
    const NameCase cases[] = {
        {L"英語/単語", L"英語\xFF0F単語"},
        {L"a\\b:c*d?e\"f<g>h|i",
         L"a\xFFE5"
         L"b\xFF1A"
         L"c\xFF0A"
         L"d\xFF1F"
         L"e\x201D"
         L"f\xFF1C"
         L"g\xFF1E"
         L"h\xFF5C"
         L"i"},
        {L"<>", L"\xFF1C\xFF1E"},  // the two signs stay distinguishable
        {L"普通の名前", L"普通の名前"},
        {L"", L"_"},
        {L".", L"\xFF0E"},
        {L"..", L"\xFF0E\xFF0E"},
        {L"name. ", L"name\xFF0E\x3000"},
        {L" lead", L" lead"},
        {L"CON", L"\xFF23ON"},
        {L"nul.txt", L"\xFF4Eul.txt"},
        {L"com1", L"\xFF43om1"},
        {L"LPT9.x", L"\xFF2CPT9.x"},
        {L"COM0", L"\xFF23OM0"},
        {L"lpt0.txt", L"\xFF4Cpt0.txt"},
        {L"COM\x00B9", L"\xFF23OM\x00B9"},
        {L"com\x00B2.log", L"\xFF43om\x00B2.log"},
        {L"LPT\x00B3", L"\xFF2CPT\x00B3"},
        {L"LPT\x00B9.a.b", L"\xFF2CPT\x00B9.a.b"},
        {L"COM\x2074", L"COM\x2074"},  // superscript four is no device
        {L"COM10", L"COM10"},
        {L"CONSOLE", L"CONSOLE"},
        {L"tab\there", L"tab\x2409here"},
        {L"del\x7F", L"del\x2421"},
    };
    for (const NameCase& c : cases) {
        std::wstring name = c.name;
        prepareFolderName(name);
        EXPECT_EQ(name, c.expected) << narrow(c.name);
    }
}

}  // namespace
