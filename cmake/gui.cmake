# The window layer and program. Only the targets here link Qt; the layers below stay free of it.
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)

file(GLOB UI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/*.cpp ${PROJECT_SOURCE_DIR}/src/ui/*.h)
add_library(velkarin_ui STATIC ${UI_SOURCES} ${PROJECT_SOURCE_DIR}/resources/velkarin.qrc)
set_target_properties(velkarin_ui PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(velkarin_ui PUBLIC velkarin_driver Qt6::Widgets Qt6::Svg)

# libxcb: the program tries the X display itself before Qt, which would abort on one that is not there.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(velkarin ${PROJECT_SOURCE_DIR}/src/app/gui_main.cpp)
target_link_libraries(velkarin PRIVATE velkarin_ui PkgConfig::XCB)

# Renders the main window with sample text into a PNG (the README picture); run it under Xvfb.
add_executable(velkarin-screenshot EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/screenshot.cpp)
target_link_libraries(velkarin-screenshot PRIVATE velkarin_ui)
