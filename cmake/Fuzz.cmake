# libFuzzer targets for the parsers of outside input (clang only; a fuzz build is for fuzzing).
option(ORVANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# orvane_add_fuzz_target(<name> SOURCES <files...> [INSTRUMENT <library>] [LINK <libraries...>]
#                        [CORPUS <folder>])
# INSTRUMENT compiles that library with coverage feedback too, so the fuzzer is steered by the
# parsing code itself and not only by its driver; whatever links the library then needs the
# sanitizer runtimes. CORPUS names the folder of seed inputs: the test <name>-corpus (label
# "fuzz") runs every seed once, and a fuzzing run starts from them.
function(orvane_add_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "INSTRUMENT;CORPUS" "SOURCES;LINK" ${ARGN})
  if(FUZZ_INSTRUMENT)
    get_target_property(instrumented ${FUZZ_INSTRUMENT} ORVANE_FUZZ_INSTRUMENTED)
    if(NOT instrumented)
      target_compile_options(${FUZZ_INSTRUMENT} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
      target_link_options(${FUZZ_INSTRUMENT} PUBLIC -fsanitize=address,undefined)
      set_target_properties(${FUZZ_INSTRUMENT} PROPERTIES ORVANE_FUZZ_INSTRUMENTED ON)
    endif()
  endif()
  add_executable(${name} ${FUZZ_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${FUZZ_INSTRUMENT} ${FUZZ_LINK})
  if(FUZZ_CORPUS)
    get_filename_component(corpus ${FUZZ_CORPUS} ABSOLUTE)
    add_test(NAME ${name}-corpus COMMAND ${name} -runs=0 ${corpus})
    set_tests_properties(${name}-corpus PROPERTIES LABELS fuzz)
  endif()
endfunction()
