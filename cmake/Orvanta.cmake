# Helpers shared by every area of the tree.

# One set of Qt modules for every area, so that all of them can share one precompiled header.
add_library(orvanta_qt INTERFACE)
target_link_libraries(orvanta_qt INTERFACE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::WebSockets Qt6::Sql Qt6::Svg
    QCoro6::Core QCoro6::Network QCoro6::WebSockets)
target_include_directories(orvanta_qt INTERFACE
    ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/app ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(orvanta_qt INTERFACE QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)

# The target that owns the precompiled header; every area reuses it.
add_library(orvanta_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(orvanta_pch PUBLIC orvanta_qt)
target_precompile_headers(orvanta_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_widgets.h)

# The test programs' own: the same headers and the test frameworks'. In the quick build the test code is not
# optimised (-O0): optimising the large functions that test macros expand to is most of a test's compile time,
# and the code under test is the application library's, which keeps its optimisation.
add_library(orvanta_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(orvanta_test_pch PUBLIC orvanta_qt GTest::gtest GTest::gmock)
target_precompile_headers(orvanta_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_tests.h)
if(ORVANTA_QUICK_BUILD)
    target_compile_options(orvanta_test_pch PRIVATE -O0)
endif()

# orvanta_test_code(<target>): a target of test code: the tests' precompiled header and, in the quick build, -O0.
function(orvanta_test_code target)
    target_precompile_headers(${target} REUSE_FROM orvanta_test_pch)
    # From a precompiled header GCC no longer sees the test macros as a system header's, and an
    # `if (...) EXPECT_...;` then warns about the macro's own else.
    target_compile_options(${target} PRIVATE -Wno-dangling-else)
    if(ORVANTA_QUICK_BUILD)
        target_compile_options(${target} PRIVATE -O0)
    endif()
endfunction()

# orvanta_plain_test_code(<target>): test code that stands on the back end's libraries, not on Qt (so not on the
# tests' precompiled header): in the quick build it is not optimised either (-O0), for the reason above.
function(orvanta_plain_test_code target)
    if(ORVANTA_QUICK_BUILD)
        target_compile_options(${target} PRIVATE -O0)
    endif()
endfunction()

# orvanta_watch_sources(<target> <sources...>)
# Re-runs moc for the target whenever its list of files changes: AUTOMOC alone does not notice a
# header that a globbing re-configure added (its timestamp only follows the headers it knew).
function(orvanta_watch_sources target)
    string(REPLACE ";" "\n" listing "${ARGN}")
    set(watch_file ${CMAKE_BINARY_DIR}/autogen-inputs/${target}.txt)
    set(previous "")
    if(EXISTS ${watch_file})
        file(READ ${watch_file} previous)
    endif()
    if(NOT previous STREQUAL "${listing}")
        file(WRITE ${watch_file} "${listing}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# orvanta_area(<target> <folder> [DEPS targets...])
# An object library made of every .cpp under <folder>: a change rebuilds that area only. Data files
# listed in a .qrc under the folder are compiled in; the area registers them with Q_INIT_RESOURCE.
function(orvanta_area target folder)
    cmake_parse_arguments(AREA "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${folder}/*.cpp ${folder}/*.h)
    file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${folder}/*.qrc)
    add_library(${target} OBJECT ${sources} ${resources})
    if(resources)
        set_target_properties(${target} PROPERTIES AUTORCC ON)
    endif()
    target_link_libraries(${target} PUBLIC orvanta_qt ${AREA_DEPS})
    target_precompile_headers(${target} REUSE_FROM orvanta_pch)
    orvanta_watch_sources(${target} ${sources})
endfunction()

# orvanta_folder_resource(<target> <name> <folder> <prefix>)
# Compiles every file under <folder> into <target> as the resource "<prefix>/<path in folder>", so
# that a data file joins by landing in the folder. The program registers it with
# Q_INIT_RESOURCE(<name>).
function(orvanta_folder_resource target name folder prefix)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*)
    list(SORT files)
    set(qrc "<RCC>\n  <qresource prefix=\"${prefix}\">\n")
    foreach(file ${files})
        file(RELATIVE_PATH alias ${folder} ${file})
        string(APPEND qrc "    <file alias=\"${alias}\">${file}</file>\n")
    endforeach()
    string(APPEND qrc "  </qresource>\n</RCC>\n")
    set(qrc_file ${CMAKE_BINARY_DIR}/generated/resources/${name}.qrc)
    file(CONFIGURE OUTPUT ${qrc_file} CONTENT "${qrc}")
    target_sources(${target} PRIVATE ${qrc_file})
    set_target_properties(${target} PROPERTIES AUTORCC ON)
endfunction()

# orvanta_test_cost(<tests...>): gives each listed CTest entry the cost tests/CMakeLists.txt knows for it.
function(orvanta_test_cost)
    foreach(test ${ARGN})
        if(DEFINED ORVANTA_TEST_COST_${test})
            set_tests_properties(${test} PROPERTIES COST ${ORVANTA_TEST_COST_${test}})
        endif()
    endforeach()
endfunction()

# orvanta_test(<name> SOURCES files... LIBS targets... [LABELS labels...] [FIXTURES fixtures...])
# One test program and one CTest entry per area, run on the offscreen Qt platform.
function(orvanta_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
    # The fake and live back-end helpers many programs list are compiled once (tests/CMakeLists.txt):
    # a program that lists one links its library instead of compiling it again.
    set(sources "")
    set(shared_libs "")
    foreach(source ${T_SOURCES})
        get_filename_component(file_name ${source} NAME)
        if(file_name MATCHES "^fake_http_server\\.(cpp|h)$")
            list(APPEND shared_libs orvanta_test_fake_server)
        elseif(file_name MATCHES "^(live_backend|tcp_proxy)\\.(cpp|h)$")
            list(APPEND shared_libs orvanta_test_live_backend)
        else()
            list(APPEND sources ${source})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES shared_libs)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE orvanta_test_support ${shared_libs} ${T_LIBS})
    # Few tests declare a QObject class of their own; moc runs only for those (scripts/test re-configures
    # on every run, so a file that gains a Q_OBJECT is seen).
    set(needs_moc OFF)
    foreach(source ${sources})
        get_filename_component(path ${source} ABSOLUTE)
        if(EXISTS ${path})
            file(STRINGS ${path} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
            if(hits)
                set(needs_moc ON)
                break()
            endif()
        endif()
    endforeach()
    if(NOT needs_moc)
        set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    endif()
    orvanta_test_code(${name})
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANTA_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 600)
    orvanta_test_cost(${name})
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_FIXTURES)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
        # A program on the local back end finds it through the fixture's environment file.
        if("backend" IN_LIST T_FIXTURES)
            set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                "ORVANTA_BACKEND_ENV=${CMAKE_BINARY_DIR}/backend-test/backend.env")
        endif()
    endif()
endfunction()

# orvanta_string_tables(<target> TEMPLATE <file> DIR <dir> HEADER <name> [BASE <class>]
#                       TABLES <class> <locale> <catalogue> <stem> [<class> <locale> <catalogue> <stem> ...])
# Generates string tables from text catalogues (the first table is the reference) into <dir> and compiles
# them into <target>; <target>_tables is the step, for targets that include the header without linking
# <target>. The generator rewrites only files whose content changed, and Ninja then leaves whatever includes
# an unchanged file alone: a changed text recompiles that language's table only.
function(orvanta_string_tables target)
    cmake_parse_arguments(ST "" "TEMPLATE;DIR;HEADER;BASE" "TABLES" ${ARGN})
    if(NOT ST_BASE)
        set(ST_BASE S)
    endif()
    set(args --template ${ST_TEMPLATE} --output-dir ${ST_DIR} --header ${ST_HEADER} --base ${ST_BASE})
    set(inputs ${ST_TEMPLATE})
    set(outputs ${ST_DIR}/${ST_HEADER})
    list(LENGTH ST_TABLES count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 4)
        list(SUBLIST ST_TABLES ${i} 4 table)
        list(GET table 0 class)
        list(GET table 1 locale)
        list(GET table 2 catalogue)
        list(GET table 3 stem)
        list(APPEND args --table ${class} ${locale} ${catalogue} ${stem})
        list(APPEND inputs ${catalogue})
        list(APPEND outputs ${ST_DIR}/${stem}.h ${ST_DIR}/${stem}.cpp)
    endforeach()
    add_custom_command(OUTPUT ${outputs}
        COMMAND orvanta_catalogue_gen ${args}
        DEPENDS orvanta_catalogue_gen ${inputs}
        COMMENT "Generating the string tables of ${target} from the text catalogues"
        VERBATIM)
    set_source_files_properties(${outputs} PROPERTIES GENERATED ON SKIP_AUTOGEN ON)
    add_custom_target(${target}_tables DEPENDS ${outputs})
    target_sources(${target} PRIVATE ${outputs})
    add_dependencies(${target} ${target}_tables)
endfunction()
