# The film list screen: theater, library, search and the personal lists.
list(APPEND watching_sources
  catalog/Catalog.h catalog/Catalog.cpp
  catalog/CatalogFilms.h catalog/CatalogFilms.cpp
  catalog/HotWordLines.h catalog/HotWordLines.cpp
)
list(APPEND watching_qml_sources catalog/Catalog.h catalog/CatalogFilms.h catalog/HotWordLines.h)
list(APPEND watching_qml_files
  catalog/CatalogPage.qml
  catalog/CatalogCard.qml
  catalog/CatalogChips.qml
  catalog/CatalogHero.qml
  catalog/CatalogSearchBar.qml
)
list(APPEND watching_include_dirs ${CMAKE_CURRENT_LIST_DIR})
