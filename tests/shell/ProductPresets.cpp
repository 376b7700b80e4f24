#include "shell/ProductPresets.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace veltrane::test
{

ProductPresets::ProductPresets()
{
    const auto read = FactoryPreset::readFolder (getSourceRoot().getChildFile ("presets"), ports, presets);
    EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
}

} // namespace veltrane::test
