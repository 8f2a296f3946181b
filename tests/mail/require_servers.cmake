# Included by ctest after the discovered tests of this folder are defined.
foreach(tests IN ITEMS mail_client_test_TESTS mail_run_test_TESTS)
  if(${tests})
    set_tests_properties(${${tests}} PROPERTIES FIXTURES_REQUIRED mail_smtp_server)
  endif()
endforeach()
