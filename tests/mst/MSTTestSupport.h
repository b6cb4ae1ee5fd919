#pragma once

#include <gtest/gtest.h>

#include "Common/Utility/FeatureList.h"
#include "mst/MSTParameterTables.h"

// Switches the two self-test features off again after each test, so that no
// test sees another's switches, whatever order they run in.
class MSTFeaturesOff : public testing::Test {
protected:
    void SetUp() override { switchOff(); }
    void TearDown() override { switchOff(); }

    static void switchOff()
    {
        Tarvomeld::FeatureList::instance().set(MSTIdleWriteFeature, false);
        Tarvomeld::FeatureList::instance().set(MSTPrintEccxFeature, false);
    }
};
