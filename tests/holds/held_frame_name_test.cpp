// held_frame_name_test.cpp - how out_base and a hold start become the path of a held frame
#include "holds/held_frame_name.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tilegrab {
namespace {

// Checks how an output base is split and then joined with the start of a hold to give the path of
// a frame. Each case goes through one parameterised test: split_out_base either rejects the base,
// and its error text is compared, or yields an OutputBase that held_frame_path turns into a path.
// A failing case stops at the split, so its hold_start has no effect on the result.
struct NamingCase {
  std::string out_base;
  std::uint64_t hold_start;
  std::string expected;  // the path, or the failure message
  bool fails = false;
};

// Names each case by its base, so that no padding bytes are printed.
void PrintTo(const NamingCase& naming, std::ostream* out) {
  *out << '"' << naming.out_base << "\" at " << naming.hold_start;
}

class HeldFrameNameTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(HeldFrameNameTest, GivesThePathOrTheFailure) {
  const NamingCase& naming = GetParam();
  const Result<OutputBase> base = split_out_base(naming.out_base);
  if (naming.fails) {
    // Ends the test body when a bad base is accepted, so that error() is not read from a result
    // that holds a value.
    ASSERT_FALSE(base);
    EXPECT_EQ(base.error().text(), naming.expected);
  } else {
    ASSERT_TRUE(base) << base.error().text();
    EXPECT_EQ(held_frame_path(*base, naming.hold_start), naming.expected);
  }
}

// Taken from the library's own constants, so these cases check which failure is chosen and not how
// it is worded.
const std::string kNotAFileName(kBaseNotAFileName.text());
const std::string kNotUtf8(kBaseNotValidUtf8.text());

// The start is padded to seven digits and longer ones stay whole: 1234 gives 0001234, 12345678
// keeps its eight digits. Repeated slashes and inner or trailing "." parts drop out, but one
// leading "./" stays, and ".." is kept unresolved unless it ends the base, which fails. UTF-8 is
// required of the last part alone: "dir\xff/song" passes, "song\xff" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldFrameNameTest,
    ::testing::Values(
        NamingCase{"frames/song", 1234, "frames/song_0001234.png"},
        NamingCase{"song.png", 1234, "song.png_0001234.png"},
        NamingCase{"song", 0, "song_0000000.png"}, NamingCase{"song", 9999999, "song_9999999.png"},
        NamingCase{"song", 12345678, "song_12345678.png"},
        NamingCase{"song", 18446744073709551615u, "song_18446744073709551615.png"},
        NamingCase{"frames/", 1234, "frames_0001234.png"},
        NamingCase{"frames///", 1234, "frames_0001234.png"},
        NamingCase{"frames/.", 1234, "frames_0001234.png"},
        NamingCase{"/song", 1234, "/song_0001234.png"},
        NamingCase{"//song", 1234, "/song_0001234.png"},
        NamingCase{"/./song", 1234, "/song_0001234.png"},
        NamingCase{"/a/b/song", 5, "/a/b/song_0000005.png"},
        NamingCase{"sub/../song", 1234, "sub/../song_0001234.png"},
        NamingCase{"../song", 1234, "../song_0001234.png"},
        NamingCase{"frames//song", 1234, "frames/song_0001234.png"},
        NamingCase{"frames/./song", 1234, "frames/song_0001234.png"},
        NamingCase{"frames/./././song/./", 1234, "frames/song_0001234.png"},
        NamingCase{"./song", 1234, "./song_0001234.png"},
        NamingCase{".//song", 1234, "./song_0001234.png"},
        NamingCase{"./.", 1234, kNotAFileName, true},
        NamingCase{".song", 1234, ".song_0001234.png"}, NamingCase{"...", 1234, "..._0001234.png"},
        NamingCase{"chanson d'été/ça", 1, "chanson d'été/ça_0000001.png"},
        NamingCase{"dir\xff/song", 1, "dir\xff/song_0000001.png"},
        NamingCase{"", 1234, kNotAFileName, true}, NamingCase{".", 1234, kNotAFileName, true},
        NamingCase{"..", 1234, kNotAFileName, true}, NamingCase{"/", 1234, kNotAFileName, true},
        NamingCase{"//", 1234, kNotAFileName, true}, NamingCase{"/.", 1234, kNotAFileName, true},
        NamingCase{"./", 1234, kNotAFileName, true}, NamingCase{"a/..", 1234, kNotAFileName, true},
        NamingCase{"a/../", 1234, kNotAFileName, true},
        NamingCase{"song\xff", 1234, kNotUtf8, true}, NamingCase{"ok/\xc3(", 1234, kNotUtf8, true},
        // The name test comes first: a bad directory byte before ".." is not the problem named.
        NamingCase{"\xff/..", 1234, kNotAFileName, true}));

}  // namespace
}  // namespace tilegrab
