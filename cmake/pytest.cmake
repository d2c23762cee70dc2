# fourtones_add_pytest_groups(PREFIX DIR LABEL PYTHON ENV... [ARGS...] GROUPS name:timeout...)
# Registers DIR/test_<name>.py of each group as the ctest test PREFIX_<name>,
# run by PYTHON's pytest with ENV set and ARGS added, so ctest --parallel
# spreads them. tests/ is on the PYTHONPATH and the harness is loaded as a
# pytest plugin: it installs the paths from ENV and holds the shared fixtures.
function(fourtones_add_pytest_groups prefix dir label python)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "ENV;ARGS;GROUPS")
  foreach(entry IN LISTS arg_GROUPS)
    string(REPLACE ":" ";" pair ${entry})
    list(GET pair 0 group)
    list(GET pair 1 timeout)
    add_test(NAME ${prefix}_${group}
      COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_SOURCE_DIR}/tests ${arg_ENV}
              ${python} -m pytest -p no:cacheprovider -p harness.plugin -q -rA ${arg_ARGS} ${dir}/test_${group}.py
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${prefix}_${group} PROPERTIES TIMEOUT ${timeout} LABELS ${label})
  endforeach()
endfunction()
