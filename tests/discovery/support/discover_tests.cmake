# discovery_discover_tests(<target> [<labels>]): gtest discovery with the test environment and
# labels. ORVANE_TEST_ENV is a list, which gtest_discover_tests' PROPERTIES would split into
# separate arguments (and lose LABELS), so the properties are set from a ctest include file
# that runs after the discovered tests are added.
function(discovery_discover_tests target)
  set(labels "${ARGN}")
  gtest_discover_tests(${target} TEST_LIST ${target}_tests DISCOVERY_TIMEOUT 30)
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-properties.cmake)
  file(WRITE ${properties_file}
    "if(${target}_tests)\n"
    "  set_tests_properties(\${${target}_tests} PROPERTIES\n"
    "    ENVIRONMENT [==[${ORVANE_TEST_ENV}]==] LABELS [==[${labels}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()
