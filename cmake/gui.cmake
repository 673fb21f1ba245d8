# The window program. Only the targets here link Qt; velkarin_core stays free of it.
find_package(Qt6 REQUIRED COMPONENTS Widgets Svg)

file(GLOB GUI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/*.cpp ${PROJECT_SOURCE_DIR}/src/ui/*.h)
list(FILTER GUI_SOURCES EXCLUDE REGEX "/settings_records\\.(cpp|h)$")

add_library(velkarin_gui STATIC ${GUI_SOURCES} ${PROJECT_SOURCE_DIR}/resources/velkarin.qrc)
set_target_properties(velkarin_gui PROPERTIES AUTOMOC ON AUTORCC ON)
target_compile_definitions(velkarin_gui PRIVATE
  VELKARIN_VERSION_TEXT="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
target_link_libraries(velkarin_gui PUBLIC velkarin_core Qt6::Widgets Qt6::Svg)

add_executable(velkarin ${PROJECT_SOURCE_DIR}/src/app/gui_main.cpp)
target_link_libraries(velkarin PRIVATE velkarin_gui)

# Renders the main window with sample text into a PNG (the README picture); run it under Xvfb.
add_executable(velkarin-screenshot EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tools/screenshot.cpp)
target_link_libraries(velkarin-screenshot PRIVATE velkarin_gui)
