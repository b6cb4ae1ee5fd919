#pragma once

#include <gtest/gtest.h>

#include "Common/Utility/FeatureList.h"
#include "mst/MSTParameterTables.h"

// Switches the two self-test features off.
inline void SwitchMSTFeaturesOff()
{
    Tarvomeld::FeatureList::instance().set(MSTIdleWriteFeature, false);
    Tarvomeld::FeatureList::instance().set(MSTPrintEccxFeature, false);
}

// Switches the two self-test features off again after each test, so that no
// test sees another's switches, whatever order they run in.
class MSTFeaturesOff : public testing::Test {
protected:
    void SetUp() override { SwitchMSTFeaturesOff(); }
    void TearDown() override { SwitchMSTFeaturesOff(); }
};
