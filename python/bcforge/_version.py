# The library's version (CMake project version); the tests check that the two agree.
__version__ = "1.0.0"
