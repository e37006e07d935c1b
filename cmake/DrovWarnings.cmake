# The warning flags of the project's own code, for the main build and for the content
# generator, which is built as a project of its own.
set(DROV_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
