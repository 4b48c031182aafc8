# korex_add_fuzz_target(<name> <source> <library> [CORPUS <folder>] [ARGS <libFuzzer flags>...])
# A libFuzzer program fuzz_<name> and the CTest test fuzz.<name>, which runs it
# briefly on a writable corpus in the build tree seeded by corpus/<folder>
# (default <name>) beside the CMakeLists.txt.
function(korex_add_fuzz_target name source library)
  cmake_parse_arguments(FUZZ "" "CORPUS" "ARGS" ${ARGN})
  if(NOT FUZZ_CORPUS)
    set(FUZZ_CORPUS ${name})
  endif()
  add_executable(fuzz_${name} ${source})
  target_link_libraries(fuzz_${name} PRIVATE ${library})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set(writable ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
  file(MAKE_DIRECTORY ${writable})
  add_test(NAME fuzz.${name}
    COMMAND fuzz_${name} -max_total_time=15 -timeout=5 ${FUZZ_ARGS}
            ${writable} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${FUZZ_CORPUS})
endfunction()
