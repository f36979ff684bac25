# The compiled resource sets of the interface, and the translations.
#
# Each set is every file under its folders, listed into a .qrc at configure time (a file dropped
# into a folder joins its set at the next configure), so a later screen adds files, not lines here.
# The ten sets live in one static library: Client::initResources registers them by name, which also
# pulls them into the executable. The translations are compiled into the program itself and so
# registered when it is loaded.
#
# The QML of the three QML sets is compiled ahead by qmlcachegen into the same library, so that a
# start (a first one too, and one after another build left its own disk cache) reads no QML source
# and compiles nothing before its first frame. Each of these sets is compiled by rcc under the name
# <name>_sources, with its QML files kept in it (the window asks the resources whether a view's file
# exists); the loader that qmlcachegen writes takes the set's own name, registers the compiled units
# and then that set, so Q_INIT_RESOURCE(<name>) brings in both.
set(zorbel_qml_dir ${PROJECT_SOURCE_DIR}/qml)
set(zorbel_res_dir ${CMAKE_CURRENT_SOURCE_DIR}/resources)
set(zorbel_qrc_dir ${CMAKE_CURRENT_BINARY_DIR}/qrc)

# zorbel_compile_qml(<file> <its alias in the set> <the set's .qrc>): the command that compiles the
# file ahead; its source -> zorbel_qml_unit.
function(zorbel_compile_qml file alias qrc)
  string(MAKE_C_IDENTIFIER ${alias} unit)
  set(unit ${zorbel_qml_units_dir}/${unit}.cpp)
  add_custom_command(OUTPUT ${unit} COMMAND ${ZORBEL_QMLCACHEGEN} --resource=${qrc} ${file} -o ${unit}
    DEPENDS ${file} ${qrc} VERBATIM)
  set(zorbel_qml_unit ${unit} PARENT_SCOPE)
endfunction()

# zorbel_resource_set(<name> [QML] PREFIX <qrc prefix> BASE <folder> [DIRS <folders of BASE>] [FILES <files>])
# Files keep their path below BASE under the prefix; FILES are absolute and take their own name. A
# QML set has its .qml files compiled ahead, as above.
function(zorbel_resource_set name)
  cmake_parse_arguments(SET "QML" "PREFIX;BASE" "DIRS;FILES" ${ARGN})
  set(entries)
  foreach(dir ${SET_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false ${SET_BASE}/${dir}/*)
    foreach(file ${found})
      file(RELATIVE_PATH alias ${SET_BASE} ${file})
      string(APPEND entries "    <file alias=\"${alias}\">${file}</file>\n")
    endforeach()
  endforeach()
  foreach(file ${SET_FILES})
    get_filename_component(alias ${file} NAME)
    string(APPEND entries "    <file alias=\"${alias}\">${file}</file>\n")
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "the resource set ${name} has no files")
  endif()
  set(content "<RCC>\n  <qresource prefix=\"${SET_PREFIX}\">\n${entries}  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${zorbel_qrc_dir}/${name}.qrc CONTENT "${content}")
  if(NOT SET_QML)
    set(zorbel_qrc_files ${zorbel_qrc_files} ${zorbel_qrc_dir}/${name}.qrc PARENT_SCOPE)
    return()
  endif()
  set(sources_qrc ${zorbel_qrc_dir}/${name}_sources.qrc)
  file(CONFIGURE OUTPUT ${sources_qrc} CONTENT "${content}")
  set(units)
  foreach(dir ${SET_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${SET_BASE}/${dir}/*.qml)
    foreach(file ${found})
      file(RELATIVE_PATH alias ${SET_BASE} ${file})
      zorbel_compile_qml(${file} ${alias} ${zorbel_qrc_dir}/${name}.qrc)
      list(APPEND units ${zorbel_qml_unit})
    endforeach()
  endforeach()
  foreach(file ${SET_FILES})
    if(file MATCHES "\\.qml$")
      get_filename_component(alias ${file} NAME)
      zorbel_compile_qml(${file} ${alias} ${zorbel_qrc_dir}/${name}.qrc)
      list(APPEND units ${zorbel_qml_unit})
    endif()
  endforeach()
  set(zorbel_qrc_files ${zorbel_qrc_files} ${sources_qrc} PARENT_SCOPE)
  set(zorbel_qml_units ${zorbel_qml_units} ${units} PARENT_SCOPE)
  set(zorbel_qml_sets ${zorbel_qml_sets} ${zorbel_qrc_dir}/${name}.qrc PARENT_SCOPE)
  set(zorbel_qml_mappings ${zorbel_qml_mappings} --resource-file-mapping=${zorbel_qrc_dir}/${name}.qrc=${sources_qrc}
      PARENT_SCOPE)
endfunction()

# The QML by area and the QML-written modules, under qrc:/qml; the import path is qrc:/qml/imports.
file(GLOB qml_entries LIST_DIRECTORIES true RELATIVE ${zorbel_qml_dir} ${zorbel_qml_dir}/*)
set(qml_areas)
foreach(entry ${qml_entries})
  if(IS_DIRECTORY ${zorbel_qml_dir}/${entry} AND NOT entry STREQUAL "imports")
    list(APPEND qml_areas ${entry})
  endif()
endforeach()
file(GLOB qml_top CONFIGURE_DEPENDS ${zorbel_qml_dir}/*.qml)
find_program(ZORBEL_QMLCACHEGEN NAMES qmlcachegen PATHS /usr/lib/qt5/bin NO_DEFAULT_PATH)
if(NOT ZORBEL_QMLCACHEGEN)
  message(FATAL_ERROR "qmlcachegen is missing: install qtdeclarative5-dev-tools (scripts/install-deps)")
endif()
set(zorbel_qml_units_dir ${CMAKE_CURRENT_BINARY_DIR}/qmlcache)
set(zorbel_qrc_files)
set(zorbel_qml_units)
set(zorbel_qml_sets)
set(zorbel_qml_mappings)
zorbel_resource_set(client_desktop_controls QML PREFIX /qml BASE ${zorbel_qml_dir} DIRS imports/com/desktop/controls)
zorbel_resource_set(client_desktop QML PREFIX /qml BASE ${zorbel_qml_dir} DIRS ${qml_areas} imports/com/desktop/common
  FILES ${qml_top})
zorbel_resource_set(theme QML PREFIX /qml BASE ${zorbel_qml_dir} DIRS imports/com/desktop/target)

# The faces come from the system's packages (scripts/install-deps), not from the tree, into the theme
# module's fonts folder, where the QML service loads every face it finds. Comfortaa's bold face stands
# for the rounded one of avatars' letters.
set(zorbel_font_files
  /usr/share/fonts/truetype/lato/Lato-Regular.ttf
  /usr/share/fonts/truetype/lato/Lato-Medium.ttf
  /usr/share/fonts/truetype/lato/Lato-Bold.ttf
  /usr/share/fonts/truetype/lato/Lato-Italic.ttf
  /usr/share/fonts/truetype/lato/Lato-MediumItalic.ttf
  /usr/share/fonts/truetype/lato/Lato-BoldItalic.ttf
  /usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf)
foreach(font ${zorbel_font_files})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: install fonts-lato and fonts-comfortaa (scripts/install-deps)")
  endif()
endforeach()
zorbel_resource_set(fonts PREFIX /qml/imports/com/desktop/target/fonts BASE ${zorbel_res_dir} FILES ${zorbel_font_files})
zorbel_resource_set(design PREFIX / BASE ${zorbel_res_dir} DIRS design)
zorbel_resource_set(images PREFIX / BASE ${zorbel_res_dir} DIRS images)
zorbel_resource_set(sounds PREFIX / BASE ${zorbel_res_dir} DIRS sounds)
zorbel_resource_set(common_images PREFIX / BASE ${zorbel_res_dir} DIRS common_images)
zorbel_resource_set(common_icons PREFIX / BASE ${zorbel_res_dir} DIRS common_icons)
zorbel_resource_set(custom_texts PREFIX / BASE ${zorbel_res_dir} DIRS custom_texts)

qt5_add_resources(zorbel_resource_sources ${zorbel_qrc_files})
set(zorbel_qml_loader ${zorbel_qml_units_dir}/qmlcache_loader.cpp)
add_custom_command(OUTPUT ${zorbel_qml_loader}
  COMMAND ${ZORBEL_QMLCACHEGEN} ${zorbel_qml_mappings} ${zorbel_qml_sets} -o ${zorbel_qml_loader}
  DEPENDS ${zorbel_qml_sets} VERBATIM)
add_library(zorbel_desktop_resources STATIC ${zorbel_resource_sources} ${zorbel_qml_units} ${zorbel_qml_loader})
target_link_libraries(zorbel_desktop_resources PRIVATE Qt5::Qml)

# Translations: every .ts of the folder is made into a .qm by lrelease at build time and served
# from qrc:/i18n. A locale without translated texts yet still gets its (empty) file.
file(GLOB zorbel_ts_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/translations/*.ts)
find_program(ZORBEL_LRELEASE NAMES lrelease PATHS /usr/lib/qt5/bin NO_DEFAULT_PATH)
if(NOT ZORBEL_LRELEASE)
  message(FATAL_ERROR "lrelease is missing: install qttools5-dev-tools (scripts/install-deps)")
endif()
set(zorbel_qm_files)
foreach(ts ${zorbel_ts_files})
  get_filename_component(base ${ts} NAME_WE)
  set(qm ${CMAKE_CURRENT_BINARY_DIR}/i18n/${base}.qm)
  add_custom_command(OUTPUT ${qm} COMMAND ${ZORBEL_LRELEASE} -silent ${ts} -qm ${qm} DEPENDS ${ts} VERBATIM)
  list(APPEND zorbel_qm_files ${qm})
endforeach()
set(i18n_entries)
foreach(qm ${zorbel_qm_files})
  get_filename_component(alias ${qm} NAME)
  string(APPEND i18n_entries "    <file alias=\"${alias}\">${qm}</file>\n")
endforeach()
file(CONFIGURE OUTPUT ${zorbel_qrc_dir}/translations.qrc
     CONTENT "<RCC>\n  <qresource prefix=\"/i18n\">\n${i18n_entries}  </qresource>\n</RCC>\n")
qt5_add_resources(zorbel_i18n_sources ${zorbel_qrc_dir}/translations.qrc)
# An object library: its objects, and so their load-time registration, reach every program linking it.
add_library(zorbel_desktop_translations OBJECT ${zorbel_i18n_sources} ${zorbel_qm_files})
target_link_libraries(zorbel_desktop_translations PRIVATE Qt5::Core)
