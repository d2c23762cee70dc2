# How every Python step of the tests and the benchmark runs: FOURTONES_PYTHON
# through scripts/python, which keeps bytecode out of the source tree and puts
# the tree's top (the harness) on the import path. pytest.ini beside it loads
# the harness as a plugin, for ctest and for pytest by hand alike.

# Debian's interpreter, where python3-pytest, python3-xlib and python3-numpy live.
set(FOURTONES_PYTHON /usr/bin/python3 CACHE FILEPATH "Python that runs the tests and the benchmark")
execute_process(COMMAND ${FOURTONES_PYTHON} -c "import pytest, Xlib, numpy"
                RESULT_VARIABLE _python_ok OUTPUT_QUIET ERROR_QUIET)
if(NOT _python_ok EQUAL 0)
  message(WARNING "${FOURTONES_PYTHON} lacks pytest, Xlib or numpy: the Python tests will fail "
                  "(Debian: python3-pytest python3-xlib python3-numpy)")
endif()

# fourtones_add_python_test(NAME [ENV var=value...] [WORKING_DIRECTORY dir] COMMAND args...)
# Registers the ctest test NAME: FOURTONES_PYTHON runs args with ENV set.
function(fourtones_add_python_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "ENV;COMMAND")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -E env FOURTONES_PYTHON=${FOURTONES_PYTHON} ${arg_ENV}
            ${PROJECT_SOURCE_DIR}/scripts/python ${arg_COMMAND}
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
endfunction()

# fourtones_add_pytest_groups(PREFIX DIR LABEL [ENV...] [ARGS...] GROUPS name:timeout...)
# Registers DIR/test_<name>.py of each group as the ctest test PREFIX_<name>,
# run by pytest with ENV set and ARGS added, so ctest --parallel spreads
# them. The harness plugin installs the paths from ENV and holds the shared
# fixtures.
function(fourtones_add_pytest_groups prefix dir label)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "ENV;ARGS;GROUPS")
  foreach(entry IN LISTS arg_GROUPS)
    string(REPLACE ":" ";" pair ${entry})
    list(GET pair 0 group)
    list(GET pair 1 timeout)
    fourtones_add_python_test(${prefix}_${group} ENV ${arg_ENV}
      COMMAND -m pytest -q -rA ${arg_ARGS} ${dir}/test_${group}.py)
    set_tests_properties(${prefix}_${group} PROPERTIES TIMEOUT ${timeout} LABELS ${label})
  endforeach()
endfunction()
