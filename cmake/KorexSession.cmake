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
