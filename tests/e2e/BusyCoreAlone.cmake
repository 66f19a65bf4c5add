# Read by CTest after the end-to-end tests are listed (test_e2e_TESTS).
foreach(test IN LISTS test_e2e_TESTS)
    if(test MATCHES "BusyCore")
        set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
    endif()
endforeach()
