"""Where the shared library was installed: written by the install (the
CMake install and the Debian package python3-tarnwick); None in the
sources."""

LIBRARY = None
