# Included by ctest after the discovered tests of this folder are defined.
if(run_test_TESTS)
  set_tests_properties(${run_test_TESTS} PROPERTIES FIXTURES_REQUIRED run_servers)
endif()
