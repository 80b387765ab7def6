#pragma once

#include "render/PixelBlend.h"

#include <gtest/gtest.h>

/** Runs a test once through the AVX2 pixel paths (where the machine has them) and once through
    the plain C++ ones, which otherwise never run on such a machine. */
class EitherPixelPath : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override     { PixelBlend::scalarForced() = GetParam(); }
    void TearDown() override  { PixelBlend::scalarForced() = false; }
};

inline std::string pixelPathName (const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Scalar" : "Native";
}
