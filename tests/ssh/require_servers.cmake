# Included by ctest after the discovered tests of this folder are defined.
foreach(tests IN ITEMS ssh_test_TESTS sftp_login_test_TESTS sftp_steps_test_TESTS)
  if(${tests})
    set_tests_properties(${${tests}} PROPERTIES FIXTURES_REQUIRED ssh_server)
  endif()
endforeach()
