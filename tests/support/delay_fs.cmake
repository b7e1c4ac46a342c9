# delay_fs: slow, uncached storage through FUSE for the benchmarks and the tests of storage that
# hangs (tests/support/delay_fs.cpp). Included wherever it is needed; defined once.
if(NOT TARGET delay_fs)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FUSE3 REQUIRED IMPORTED_TARGET GLOBAL fuse3)
  add_executable(delay_fs ${PROJECT_SOURCE_DIR}/tests/support/delay_fs.cpp)
  target_link_libraries(delay_fs PRIVATE PkgConfig::FUSE3)
  tallyhive_warnings(delay_fs)
endif()
