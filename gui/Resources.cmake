# hx_gui's external resource files: the images with the look settings (resources.0.dat, brand
# 0) and the translations (i18n.dat), packed with rcc -binary into the build tree's share/.
set(HX_GUI_LANGUAGES da de en es fi fr hu it ja nl pt_br pt_pt ru sv)
find_program(HX_LRELEASE lrelease PATHS /usr/lib/qt5/bin NO_DEFAULT_PATH REQUIRED)
set(HX_VLGOTHIC_FONT /usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf)
if(NOT EXISTS ${HX_VLGOTHIC_FONT})
  message(FATAL_ERROR "${HX_VLGOTHIC_FONT} is missing: install fonts-vlgothic (scripts/bootstrap.sh)")
endif()

set(image_sources
  config.ini
  images/logo.svg
  images/statusbar_logo.svg
  images/tray_disabled.png
  images/tray_enabled.png)
file(GLOB screen_images RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/resources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/images/ui/*)
list(APPEND image_sources ${screen_images})

# The countries' flags, under images/flags/ as <CODE>.png in capitals, as the screens ask.
set(HX_GUI_FLAGS_DIR /usr/share/iso-flags-png-320x240)
if(NOT EXISTS ${HX_GUI_FLAGS_DIR}/de.png)
  message(FATAL_ERROR "${HX_GUI_FLAGS_DIR} is missing: install iso-flags-png-320x240 (scripts/bootstrap.sh)")
endif()
file(GLOB flag_files ${HX_GUI_FLAGS_DIR}/??.png)
set(image_qrc "<RCC><qresource prefix=\"/\">\n")
set(image_depends ${HX_VLGOTHIC_FONT})
foreach(file IN LISTS image_sources)
  string(APPEND image_qrc "<file alias=\"${file}\">${CMAKE_CURRENT_SOURCE_DIR}/resources/${file}</file>\n")
  list(APPEND image_depends ${CMAKE_CURRENT_SOURCE_DIR}/resources/${file})
endforeach()
string(APPEND image_qrc "<file alias=\"fonts/VL-PGothic-Regular.ttf\">${HX_VLGOTHIC_FONT}</file>\n")
foreach(flag IN LISTS flag_files)
  get_filename_component(code ${flag} NAME_WE)
  string(TOUPPER ${code} code)
  string(APPEND image_qrc "<file alias=\"images/flags/${code}.png\">${flag}</file>\n")
  list(APPEND image_depends ${flag})
endforeach()
string(APPEND image_qrc "</qresource></RCC>\n")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/resources.qrc CONTENT "${image_qrc}")

add_custom_command(
  OUTPUT ${HX_SHARE_OUTPUT_DIRECTORY}/resources.0.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HX_SHARE_OUTPUT_DIRECTORY}
  COMMAND Qt5::rcc -binary ${CMAKE_CURRENT_BINARY_DIR}/resources.qrc -o ${HX_SHARE_OUTPUT_DIRECTORY}/resources.0.dat
  DEPENDS ${image_depends} ${CMAKE_CURRENT_BINARY_DIR}/resources.qrc
  COMMENT "Packing hx_gui's images into share/resources.0.dat")

set(i18n_qrc "<RCC><qresource prefix=\"/i18n\">\n")
set(i18n_qm)
foreach(code IN LISTS HX_GUI_LANGUAGES)
  set(qm ${CMAKE_CURRENT_BINARY_DIR}/i18n/i18n_${code}.qm)
  add_custom_command(
    OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/i18n
    COMMAND ${HX_LRELEASE} -silent ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_${code}.ts -qm ${qm}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_${code}.ts)
  string(APPEND i18n_qrc "<file alias=\"i18n_${code}.qm\">${qm}</file>\n")
  list(APPEND i18n_qm ${qm})
endforeach()
string(APPEND i18n_qrc "</qresource></RCC>\n")
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/i18n.qrc CONTENT "${i18n_qrc}")

add_custom_command(
  OUTPUT ${HX_SHARE_OUTPUT_DIRECTORY}/i18n.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HX_SHARE_OUTPUT_DIRECTORY}
  COMMAND Qt5::rcc -binary ${CMAKE_CURRENT_BINARY_DIR}/i18n.qrc -o ${HX_SHARE_OUTPUT_DIRECTORY}/i18n.dat
  DEPENDS ${i18n_qm} ${CMAKE_CURRENT_BINARY_DIR}/i18n.qrc
  COMMENT "Packing hx_gui's translations into share/i18n.dat")

add_custom_target(hx_gui_resources ALL
  DEPENDS ${HX_SHARE_OUTPUT_DIRECTORY}/resources.0.dat ${HX_SHARE_OUTPUT_DIRECTORY}/i18n.dat)
install(FILES ${HX_SHARE_OUTPUT_DIRECTORY}/resources.0.dat ${HX_SHARE_OUTPUT_DIRECTORY}/i18n.dat DESTINATION share)

# Refreshes the .ts files from the sources; run by hand after changing a translated text.
add_custom_target(hx_gui_lupdate
  COMMAND ${HX_LUPDATE} -silent -no-obsolete ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/qml
          ${CMAKE_CURRENT_SOURCE_DIR}/js
          -ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_da.ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_de.ts
              ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_en.ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_es.ts
              ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_fi.ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_fr.ts
              ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_hu.ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_it.ts
              ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_ja.ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_nl.ts
              ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_pt_br.ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_pt_pt.ts
              ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_ru.ts ${CMAKE_CURRENT_SOURCE_DIR}/i18n/i18n_sv.ts
  VERBATIM)
