# corvane_gauge(NAME SOURCES file... ART file... [OUTPUT_DIR dir])
#
# Builds the gauge module NAME.gau: its sources on the module frame, with the
# bitmaps that its art program draws at build time embedded in the module's
# own resource section. Only Linkage and ImportTable are exported.
function(corvane_gauge name)
  cmake_parse_arguments(G "" "OUTPUT_DIR" "SOURCES;ART" ${ARGN})
  if(NOT G_OUTPUT_DIR)
    set(G_OUTPUT_DIR ${CORVANE_MODULES_DIR})
  endif()

  add_executable(${name}_art ${G_ART})
  target_link_libraries(${name}_art PRIVATE corvane_art)
  set_target_properties(${name}_art PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  set(resources ${CMAKE_CURRENT_BINARY_DIR}/${name}.resources)
  add_custom_command(OUTPUT ${resources}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:${name}_art> ${resources}
    DEPENDS ${name}_art
    COMMENT "Drawing the bitmaps of ${name}")

  set(embed ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.S)
  file(WRITE ${embed}.in
    "    .section .corvane_resources,\"\",@progbits\n"
    "    .incbin \"${resources}\"\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  configure_file(${embed}.in ${embed} COPYONLY)
  set_source_files_properties(${embed} PROPERTIES OBJECT_DEPENDS ${resources})

  add_library(${name} MODULE ${G_SOURCES} ${embed})
  target_link_libraries(${name} PRIVATE corvane_frame)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${CORVANE_WARNINGS}>)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/frame/exports.map -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".gau"
    LIBRARY_OUTPUT_DIRECTORY ${G_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(${name} GaugeSound)
  set_property(GLOBAL APPEND PROPERTY CORVANE_GAUGES ${name})
  # What corvane_gauge_32bit builds the same module from.
  list(TRANSFORM G_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_target_properties(${name} PROPERTIES
    CORVANE_SOURCES "${G_SOURCES}" CORVANE_RESOURCES_ASM ${embed} CORVANE_RESOURCES ${resources})
endfunction()

# corvane_gauge_32bit(NAME OUTPUT_DIR dir)
#
# Builds the module NAME, made by corvane_gauge, again for a 32-bit target
# (-m32): NAME_32bit.gau in OUTPUT_DIR, from the same sources, the frame and
# the same bitmaps. The host (64-bit) never loads it; compiling it evaluates
# the layout checks that hold only where a pointer has 4 bytes, on the
# module's own records.
function(corvane_gauge_32bit name)
  cmake_parse_arguments(G "" "OUTPUT_DIR" "" ${ARGN})
  get_target_property(sources ${name} CORVANE_SOURCES)
  get_target_property(embed ${name} CORVANE_RESOURCES_ASM)
  get_target_property(resources ${name} CORVANE_RESOURCES)
  set(target ${name}_32bit)
  add_library(${target} MODULE ${sources} ${PROJECT_SOURCE_DIR}/frame/module.cpp ${embed})
  # The bitmaps are drawn for the 64-bit module; the same file is embedded.
  set_source_files_properties(${embed} PROPERTIES OBJECT_DEPENDS ${resources})
  add_dependencies(${target} ${name})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -m32 -fno-gnu-unique $<$<COMPILE_LANGUAGE:CXX>:${CORVANE_WARNINGS}>)
  target_link_options(${target} PRIVATE -m32
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/frame/exports.map -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".gau"
    LIBRARY_OUTPUT_DIRECTORY ${G_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
