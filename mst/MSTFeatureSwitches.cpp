/*
 * Sets each of the two self-test features in the registry when the feature strings hold its exact
 * token. A missing token leaves that feature as it was.
 */
#include "mst/MSTFeatureSwitches.h"

#include <algorithm>

#include "Common/Utility/FeatureList.h"
#include "mst/MSTParameterTables.h"

void applyMSTFeatureSwitches(const Tarvomeld::CommandLine::CommandArguments& arguments)
{
    auto holds = [&](const char* token) {
        return std::find(arguments.features.begin(), arguments.features.end(), token) != arguments.features.end();
    };
    if (holds("MST::IdleWrite"))
        Tarvomeld::FeatureList::instance().set(MSTIdleWriteFeature, true);
    if (holds("MST::PrintECCX"))
        Tarvomeld::FeatureList::instance().set(MSTPrintEccxFeature, true);
}
