// histogram_text_test.cpp - the text block of a histogram, for buckets no pack file can give
#include "holds/histogram.hpp"

#include <gtest/gtest.h>

namespace tilegrab {
namespace {

// Holds of 2, 3, 3 and 0 packs need 11 packs, which no file of whole packets holds, so this
// block is checked on the text form directly; the binary's own output is checked elsewhere.
TEST(HistogramText, ListsLengthsInOrderWithoutTheFinalLineFeed) {
  EXPECT_EQ(histogram_text(Histogram{{{3, 2}, {0, 1}, {2, 1}}}),
            "Histogram {\n"
            "    buckets: {\n"
            "        0: 1,\n"
            "        2: 1,\n"
            "        3: 2,\n"
            "    },\n"
            "}");
  EXPECT_EQ(histogram_text(Histogram{{{18446744073709551615u, 12345678901234567890u}}}),
            "Histogram {\n    buckets: {\n        18446744073709551615: 12345678901234567890,\n"
            "    },\n}");
  EXPECT_EQ(histogram_text(Histogram{}), "Histogram {\n    buckets: {},\n}");
}

}  // namespace
}  // namespace tilegrab
