# A module that a program loads at run time: the pictures codec, GDAL, the
# OpenGL surface.
#
#   tessaline_add_module(<name> LOADER <target> NAME_DEFINITION <macro>
#                        BESIDE <folder> SOURCES <file>...)
#
# The module is built in BESIDE, the build folder of the program that loads it,
# so that a program run from the build finds it as an installed one finds it in
# the module folder. Windows looks for a module beside the programs, where
# CMAKE_LIBRARY_OUTPUT_DIRECTORY already puts every module. The loader target
# gets the module's file name as the build names it in the macro
# NAME_DEFINITION. Our libraries linked into the module keep their symbols to
# themselves, so that they never meet the program's own copies.
function(tessaline_add_module name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LOADER;NAME_DEFINITION;BESIDE" "SOURCES")
    add_library(${name} MODULE ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE tessaline_warnings)
    target_link_options(${name} PRIVATE LINKER:--exclude-libs,ALL)
    if(NOT WIN32)
        set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_BESIDE})
    endif()
    target_compile_definitions(${arg_LOADER} PRIVATE "${arg_NAME_DEFINITION}=\"$<TARGET_FILE_NAME:${name}>\"")
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${TESSALINE_MODULE_FOLDER})
endfunction()
