# warnings.cmake - the warning set every tilegrab target compiles with
add_library(tilegrab_warnings INTERFACE)
target_compile_options(tilegrab_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wformat=2 -Wundef
  -Wnon-virtual-dtor -Wimplicit-fallthrough)

# Failure reports name the source file; keep those names relative to the project.
target_compile_options(tilegrab_warnings INTERFACE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
