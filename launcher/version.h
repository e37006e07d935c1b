/* Version of the launcher program: its resources and the details it gives WinSparkle.
   Included by the resource script too, so plain preprocessor definitions only. */
#pragma once

#define DROV_VERSION_MAJOR 1
#define DROV_VERSION_MINOR 0
#define DROV_VERSION_PATCH 16
#define DROV_VERSION_BUILD 23

#define DROV_VERSION_TEXT "1.0.16"
#define DROV_BUILD_TEXT "23"
#define DROV_FILE_VERSION_TEXT "1.0.16.23"
