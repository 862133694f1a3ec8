# Windows-only parts of the build (cross-built with mingw-w64 on Linux).
