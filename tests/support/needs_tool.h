// A test that needs an outside tool (R, ImageMagick): skipped where the tool
// is missing, but a failure in the test builds that must run everything.
#pragma once

#include <gtest/gtest.h>

#ifdef KOREX_ALL_TESTS
#define KOREX_TOOL_MISSING(what) FAIL() << what << " is missing (tools/packages.sh installs it)"
#else
#define KOREX_TOOL_MISSING(what) GTEST_SKIP() << what << " is missing"
#endif
