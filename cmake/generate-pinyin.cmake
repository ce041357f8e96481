# Index letters of story names: the first letter of the pinyin reading of each
# character from U+4E00 to U+9FA5. A small generator reads them from ICU's
# transliteration data (libicu-dev) at build time and writes a source file of
# the Utils library into build/generated.
add_executable(wenlo_pinyin_table_gen ${CMAKE_CURRENT_LIST_DIR}/pinyin-table-gen.cpp)
target_link_libraries(wenlo_pinyin_table_gen PRIVATE ICU::uc ICU::i18n)
set_target_properties(wenlo_pinyin_table_gen PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)

set(WENLO_PINYIN_TABLE ${CMAKE_BINARY_DIR}/generated/PinyinTable.cpp)
add_custom_command(
  OUTPUT ${WENLO_PINYIN_TABLE}
  COMMAND wenlo_pinyin_table_gen ${WENLO_PINYIN_TABLE}
  DEPENDS wenlo_pinyin_table_gen
  COMMENT "Generating the pinyin first-letter table from ICU"
  VERBATIM)
target_sources(wenlo_Utils PRIVATE ${WENLO_PINYIN_TABLE})
