# corpus_skips.cmake - the line that ends a test run when tests skipped for want of the corpus
#
# cmake -DSKIPS=FILE -DCORPUS_DIR=FOLDER -P corpus_skips.cmake, after every ctest run (the build
# folder's CTestCustom.cmake, from tests/CMakeLists.txt). FILE holds one line per skip: the test's
# name, a tab and what it did not find (tests/support/corpus.cpp writes them). Where CI is set,
# those tests fail instead and note nothing.
if(NOT EXISTS "${SKIPS}")
  return()
endif()
file(STRINGS "${SKIPS}" skips)
set(tests "")
set(missing "")
foreach(skip IN LISTS skips)
  string(FIND "${skip}" "\t" tab)
  string(SUBSTRING "${skip}" 0 ${tab} test)
  math(EXPR after_tab "${tab} + 1")
  string(SUBSTRING "${skip}" ${after_tab} -1 what)
  list(APPEND tests "${test}")
  list(APPEND missing "${what}")
endforeach()
# A test run again (ctest --repeat) skips again, and counts once.
list(REMOVE_DUPLICATES tests)
list(LENGTH tests count)
if(count EQUAL 0)
  return()
endif()
file(GLOB songs "${CORPUS_DIR}/*.cdg")
if(songs)
  list(REMOVE_DUPLICATES missing)
  list(JOIN missing ", " missing)
  set(cause "not found: ${missing}")
else()
  set(cause "no .cdg file in ${CORPUS_DIR}, the folder TILEGRAB_CORPUS_DIR names")
endif()
message(NOTICE "Skipped for want of the corpus: ${count} tests (${cause})")
