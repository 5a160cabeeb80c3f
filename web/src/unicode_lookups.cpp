// unicode_lookups.cpp - the character lookups of ICU that quoting and comparing names use,
// answered by the page from the browser's own Unicode tables
//
// The messages the module shares with both programs quote the names of zip members as they do
// (common/text_escape), and the sound rule compares names as Windows does (common/case_fold).
// ICU's UTF-8 macros are in its headers, but its character properties are in a library of
// megabytes that has no WebAssembly build here; the page has the same tables in its regular
// expressions (\p{...}) and its case mappings, and gives the module the little it asks for.
#include <unicode/uchar.h>

// The page's answers, imported from the module's "env".
extern "C" {
// The general category of `code_point` as ICU numbers it (UCharCategory).
__attribute__((import_module("env"), import_name("code_point_category"))) int
tilegrab_page_code_point_category(int code_point);
// `code_point` in its case folding: the same character for every letter that differs from it
// only in case.
__attribute__((import_module("env"), import_name("code_point_folded"))) int
tilegrab_page_code_point_folded(int code_point);
// Whether `code_point` has the property Grapheme_Extend: 1 or 0.
__attribute__((import_module("env"), import_name("code_point_extends_grapheme"))) int
tilegrab_page_code_point_extends_grapheme(int code_point);
}

U_CAPI int8_t U_EXPORT2 u_charType(UChar32 c) {
  return static_cast<int8_t>(tilegrab_page_code_point_category(c));
}

U_CAPI UBool U_EXPORT2 u_hasBinaryProperty(UChar32 c, UProperty which) {
  return which == UCHAR_GRAPHEME_EXTEND && tilegrab_page_code_point_extends_grapheme(c) != 0;
}

U_CAPI UChar32 U_EXPORT2 u_foldCase(UChar32 c, uint32_t /*options*/) {
  return tilegrab_page_code_point_folded(c);
}
