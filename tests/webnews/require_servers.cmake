# Included by ctest after the discovered tests of this folder are defined.
foreach(tests IN ITEMS webnews_client_test_TESTS webnews_run_test_TESTS)
  if(${tests})
    set_tests_properties(${${tests}} PROPERTIES FIXTURES_REQUIRED webnews_servers)
  endif()
endforeach()
