# Helpers shared by every folder's CMakeLists.txt.
#
# orvalen_add_library(<target> [QT] [PIC] [SOURCES <files>...] [DEPS <targets or libraries>...])
#   One static library from the .cpp/.h files of the calling folder (not its sub-folders), or
#   from the SOURCES named when a folder holds more than one library.
#   QT turns AUTOMOC on (only for folders with Q_OBJECT classes: moc costs build time).
#   PIC compiles it for a module loaded at run time (platform/media/module).
#
# orvalen_add_test(<target> [DEPS ...] [LABELS ...])
#   One GoogleTest binary from the .cpp files of the calling folder, linked with the common
#   test main, registered with CTest.
#
# orvalen_add_bench(<target> SOURCES <files> [DEPS ...])
#
# Every target made here links orvalen_compile_config (cmake/CompileConfig.cmake).

include("${CMAKE_CURRENT_LIST_DIR}/CompileConfig.cmake")

function(orvalen_add_library target)
    cmake_parse_arguments(ARG "QT;PIC" "" "DEPS;SOURCES" ${ARGN})
    if(ARG_SOURCES)
        set(sources ${ARG_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    endif()
    add_library(${target} STATIC ${sources})
    if(ARG_PIC)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE orvalen_compile_config)
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
endfunction()

function(orvalen_add_test target)
    cmake_parse_arguments(ARG "QT" "" "DEPS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE orvalen_compile_config orvalen_testmain ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES ORVALEN_TEST_CODE ON)
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
    # PRE_TEST: list the tests when CTest runs, not at build time, so a build needs no display.
    set(properties ENVIRONMENT "ORVALEN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties}
        TEST_PREFIX "${target}.")
endfunction()

function(orvalen_add_bench target)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE orvalen_compile_config benchmark::benchmark ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES ORVALEN_TEST_CODE ON)
    if(ARG_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt, at any depth,
# so that a new folder needs no edit here.
function(orvalen_add_subfolders)
    file(GLOB_RECURSE lists RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir "${list_file}" DIRECTORY)
        add_subdirectory("${dir}")
    endforeach()
endfunction()
