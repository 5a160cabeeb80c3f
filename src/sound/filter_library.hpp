// filter_library.hpp - libavfilter, loaded when the first sound is changed and not before
//
// Linked as usual, Debian's libavfilter and the thirty libraries it brings in (Vulkan, LAPACK,
// speech synthesis and recognition among them) would be loaded by every run: a video without a
// change took 12 MB more memory and 20 ms more to start, and every song of a library pays that.
// So tilegrab-video is built against its headers and loads it (the library the build found, by
// its soname) only to change a sound.
#pragma once

// Before FFmpeg's headers, which take the C constant macros from it in C++.
#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include "common/result.hpp"

namespace tilegrab {

// The functions of libavfilter that changing a sound calls, by their names in its headers.
struct FilterLibrary {
  decltype(&avfilter_get_by_name) get_by_name;
  decltype(&avfilter_graph_alloc) graph_alloc;
  decltype(&avfilter_graph_alloc_filter) graph_alloc_filter;
  decltype(&avfilter_graph_config) graph_config;
  decltype(&avfilter_graph_free) graph_free;
  decltype(&avfilter_init_str) init_str;
  decltype(&avfilter_link) link;
  decltype(&av_buffersink_get_frame) buffersink_get_frame;
  decltype(&av_buffersrc_add_frame_flags) buffersrc_add_frame_flags;
};

// libavfilter, loaded on the first call and kept for the rest of the run. Fails with "change
// audio" and the dynamic loader's description where the library or one of its functions is
// missing.
Result<const FilterLibrary*> filter_library();

}  // namespace tilegrab
