# Session tests: <name>.in holds command lines typed into korex in batch, and
# <name>.out the exact screen text expected after the banner (from the first
# prompt on). Each pair becomes one CTest test run by tests/run_session.sh,
# in a fresh scratch folder that holds a copy of the test folder's fixtures/.
function(korex_add_session_tests dir prefix)
  file(GLOB inputs CONFIGURE_DEPENDS ${dir}/*.in)
  foreach(input ${inputs})
    get_filename_component(name ${input} NAME_WE)
    add_test(NAME ${prefix}.${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/run_session.sh $<TARGET_FILE:korex> ${input} ${dir}/${name}.out ${dir}/fixtures)
  endforeach()
endfunction()

# korex_add_full_disk_tests(<name> <kept file>): the command lines of
# full_disk/small.txt (which writes <kept file>) and full_disk/big.txt beside
# the calling CMakeLists.txt meet a full disk (tests/support/full_disk.sh):
# <name>_on_full_disk on a small tmpfs where one can be mounted, else under a
# file-size limit, and <name>_past_size_limit always under the limit.
function(korex_add_full_disk_tests name kept)
  set(command ${CMAKE_SOURCE_DIR}/tests/support/full_disk.sh $<TARGET_FILE:korex> ${kept}
      ${CMAKE_CURRENT_SOURCE_DIR}/full_disk/small.txt ${CMAKE_CURRENT_SOURCE_DIR}/full_disk/big.txt)
  add_test(NAME ${name}_on_full_disk COMMAND ${command})
  add_test(NAME ${name}_past_size_limit COMMAND ${command})
  set_tests_properties(${name}_past_size_limit PROPERTIES ENVIRONMENT FULL_DISK_MODE=limit)
endfunction()
