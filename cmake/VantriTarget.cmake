# Shared settings for the project's own targets: includes from the repository root and strict
# warnings. Third-party headers come in as SYSTEM includes so their warnings stay theirs.
function(vantri_target_defaults target)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# vantri_library(NAME SOURCES ... ) — one static library per folder.
function(vantri_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    vantri_target_defaults(${name})
endfunction()
