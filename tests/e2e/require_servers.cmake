# Included by ctest after the discovered tests of this folder are defined.
if(agenda_run_test_TESTS)
  set_tests_properties(${agenda_run_test_TESTS} PROPERTIES FIXTURES_REQUIRED e2e_servers)
endif()
