# Toolchain of the CI's second build: clang++ (Debian's clang 14) instead of g++.
set(CMAKE_CXX_COMPILER clang++)
