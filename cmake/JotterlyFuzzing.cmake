# jotterly_add_fuzzer(<name> SOURCES <files...> [LIBRARIES <targets...>]
#                     [CORPUS <folder>] [MAX_LEN <bytes>])
#
# A libFuzzer target, built where the compiler is clang with libFuzzer (the
# sanitizer build of scripts/test.sh, whose compiler is clang when it is
# installed); elsewhere the call does nothing. Its sources define
# LLVMFuzzerTestOneInput; it links fuzzsupport (a scratch file for inputs
# that must be files: fuzzsupport/scratchfile.h). CORPUS, by default corpus/<name> beside the
# sources, is the seed corpus kept in the repository; MAX_LEN the longest
# input tried (libFuzzer's own default is 4096 bytes).
#
# Two tests come with each target:
#   <name>_corpus  replays every seed once, with the rest of the suite;
#   <name>         fuzzes for JOTTERLY_FUZZ_SECONDS seconds from the seeds,
#                  keeping what it finds in <build>/fuzz/<name>/; labelled
#                  "fuzz", so the suite leaves it out (ctest -LE fuzz) and
#                  scripts/test.sh runs them all at once (ctest -L fuzz).
# A crash leaves its input in <build>/fuzz/<name>/ and fails the test.

include(CheckCXXSourceCompiles)

set(JOTTERLY_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz target runs as a test")

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
  ]] JOTTERLY_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()
option(JOTTERLY_FUZZERS "Build the fuzz targets (needs clang with libFuzzer)" ${JOTTERLY_HAVE_LIBFUZZER})
if(JOTTERLY_FUZZERS AND NOT JOTTERLY_HAVE_LIBFUZZER)
  message(FATAL_ERROR "JOTTERLY_FUZZERS needs clang with libFuzzer (Debian packages clang, libclang-rt-14-dev)")
endif()

# The project's own code carries libFuzzer's coverage counters, so that the
# targets are guided through the libraries they call as well as through
# themselves. The sanitizers' run-time provides the callbacks to every other
# program; without it only the targets' own sources are instrumented.
if(JOTTERLY_FUZZERS AND JOTTERLY_SANITIZE)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link>)
endif()

function(jotterly_add_fuzzer name)
  if(NOT JOTTERLY_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE fuzzsupport ${ARG_LIBRARIES})

  add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 -max_len=${ARG_MAX_LEN} ${ARG_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 120)

  set(found ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${found}/corpus)
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${JOTTERLY_FUZZ_SECONDS} -max_len=${ARG_MAX_LEN}
            -artifact_prefix=${found}/ -print_final_stats=1 ${found}/corpus ${ARG_CORPUS})
  math(EXPR limit "${JOTTERLY_FUZZ_SECONDS} + 120")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
