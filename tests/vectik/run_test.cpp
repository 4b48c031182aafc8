#include "vectik/run.h"

#include <gtest/gtest.h>

TEST(Run, Placeholder) {}
