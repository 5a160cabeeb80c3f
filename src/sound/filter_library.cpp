// filter_library.cpp - libavfilter, loaded when the first sound is changed and not before
#include "sound/filter_library.hpp"

#include <string>

#include "common/shared_library.hpp"

namespace tilegrab {
namespace {

// The library, or why it could not be loaded.
struct Loaded {
  FilterLibrary library{};
  std::string error;
};

Loaded load() {
  Loaded loaded;
  SharedLibrary shared(TILEGRAB_LIBAVFILTER_SONAME);
  FilterLibrary& library = loaded.library;
  shared.bind("avfilter_get_by_name", library.get_by_name);
  shared.bind("avfilter_graph_alloc", library.graph_alloc);
  shared.bind("avfilter_graph_alloc_filter", library.graph_alloc_filter);
  shared.bind("avfilter_graph_config", library.graph_config);
  shared.bind("avfilter_graph_free", library.graph_free);
  shared.bind("avfilter_init_str", library.init_str);
  shared.bind("avfilter_link", library.link);
  shared.bind("av_buffersink_get_frame", library.buffersink_get_frame);
  shared.bind("av_buffersrc_add_frame_flags", library.buffersrc_add_frame_flags);
  loaded.error = shared.error();
  return loaded;
}

}  // namespace

Result<const FilterLibrary*> filter_library() {
  static const Loaded loaded = load();
  if (!loaded.error.empty()) {
    return failed(Failure("change audio", loaded.error));
  }
  return &loaded.library;
}

}  // namespace tilegrab
