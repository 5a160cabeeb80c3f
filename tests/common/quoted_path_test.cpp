// quoted_path_test.cpp - the quoted forms of a path: as held-frame lines and failure hints show
// it, and as a JSON string of a folder run's log
#include "common/quoted_path.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace tilegrab {
namespace {

struct QuotingCase {
  std::string path;
  std::string expected;  // without the surrounding double quotes
};

// The quoted form names the case: it is printable, and every case's is different.
void PrintTo(const QuotingCase& test, std::ostream* out) {
  *out << '"' << test.expected << '"';
}

class QuotedPathTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuotedPathTest, EscapesWhatCannotStandAsItIs) {
  EXPECT_EQ(quoted_path(GetParam().path), "\"" + GetParam().expected + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedPathTest,
    ::testing::Values(QuotingCase{"frames/song_0001234.png", "frames/song_0001234.png"},
                      QuotingCase{"", ""}, QuotingCase{"a b", "a b"},
                      QuotingCase{"back\\slash", "back\\\\slash"},
                      QuotingCase{"say \"hi\"", "say \\\"hi\\\""}, QuotingCase{"it's", "it's"},
                      QuotingCase{"tab\there", "tab\\there"},
                      QuotingCase{"line\nfeed\rreturn", "line\\nfeed\\rreturn"},
                      QuotingCase{std::string("nul\0x", 5), "nul\\0x"},
                      QuotingCase{"bell\x07 del\x7f esc\x1b", "bell\\u{7} del\\u{7f} esc\\u{1b}"},
                      QuotingCase{"\xc2\x85", "\\u{85}"},        // a C1 control
                      QuotingCase{"e\xcc\x81", "e\\u{301}"},     // combining acute accent
                      QuotingCase{"\xe2\x80\x8d", "\\u{200d}"},  // zero-width joiner
                      QuotingCase{"\xe2\x80\xae", "\\u{202e}"},  // right-to-left override
                      QuotingCase{"no\xc2\xa0"
                                  "break",
                                  "no\\u{a0}break"},                   // no-break space
                      QuotingCase{"\xe2\x80\xa8", "\\u{2028}"},        // line separator
                      QuotingCase{"\xee\x80\x80", "\\u{e000}"},        // private use
                      QuotingCase{"\xf4\x8f\xbf\xbf", "\\u{10ffff}"},  // a noncharacter, unassigned
                      QuotingCase{"été/Ωmega/日本/ß", "été/Ωmega/日本/ß"},
                      QuotingCase{"\xf0\x9f\x8e\xa4", "\xf0\x9f\x8e\xa4"},  // an emoji (microphone)
                      QuotingCase{"dir\xff/a", "dir\\xff/a"}, QuotingCase{"\xc3(", "\\xc3("},
                      QuotingCase{"\xe2\x82/x",
                                  "\\xe2\\x82/x"}));  // a truncated sequence, byte by byte

// JSON holds Unicode text only: each byte that is not part of valid UTF-8 becomes its lone
// surrogate, U+DC00 plus its value, so that the path's bytes come back exactly.
TEST(JsonString, EscapesWhatJsonRequiresAndEachRawByteAsItsSurrogate) {
  const std::pair<std::string, std::string> cases[] = {
      {"lib/Song.cdg", R"("lib/Song.cdg")"},
      {"it's \"x\" a\\b", R"("it's \"x\" a\\b")"},
      {"tab\tline\nreturn\r\b\f", R"("tab\tline\nreturn\r\b\f")"},
      {std::string("nul\0\x1f\x7f", 6), "\"nul\\u0000\\u001F\x7f\""},
      {"été/日本/\xf0\x9f\x8e\xa4", "\"été/日本/\xf0\x9f\x8e\xa4\""},
      {"d\xff\xfe/a", R"("d\uDCFF\uDCFE/a")"},
      {"\xe2\x82/x", R"("\uDCE2\uDC82/x")"},        // a truncated sequence, byte by byte
      {"\xed\xa0\x80", R"("\uDCED\uDCA0\uDC80")"},  // an encoded surrogate is no text
  };
  for (const auto& [text, expected] : cases) {
    std::string json;
    append_json_string(json, text);
    EXPECT_EQ(json, expected);
  }
}

}  // namespace
}  // namespace tilegrab
