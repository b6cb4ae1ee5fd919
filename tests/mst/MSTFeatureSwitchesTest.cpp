/*
 * Checks that applyMSTFeatureSwitches turns on the idle-write and ECCX-print features only when it
 * finds their exact tokens among the feature strings. A feature once on stays on across later
 * calls, even when those calls carry no tokens. CommandArguments::exists, by contrast, matches
 * only option strings, whole and case-sensitively, and never looks at feature strings.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/FeatureList.h"
#include "Common/Utility/OptionKeywords.h"
#include "MSTTestSupport.h"
#include "mst/CommandArguments.h"
#include "mst/MSTFeatureSwitches.h"

using Tarvomeld::FeatureList;
using Tarvomeld::CommandLine::CommandArguments;

using MSTFeatureSwitches = MSTFeaturesOff;

TEST_F(MSTFeatureSwitches, OnlyTheExactTokensSwitchTheirFeatureOn)
{
    struct Case { std::vector<std::string> features; bool idleWrite; bool printEccx; };
    const Case cases[] = {
        {{}, false, false},
        {{"MST::IdleWrite"}, true, false},
        {{"MST::PrintECCX"}, false, true},
        {{"other", "MST::PrintECCX", "MST::IdleWrite"}, true, true},
        {{"mst::idlewrite", "MST::IdleWrite ", "MST::PrintEccx", "MST::"}, false, false},
    };
    for (const Case& c : cases) {
        // Switches only ever turn features on, so each case must start from all off or an earlier
        // case would leak into it.
        SwitchMSTFeaturesOff();
        CommandArguments arguments;
        arguments.features = c.features;
        // The idle-write token placed among options must have no effect, which the cases with an
        // empty feature list confirm.
        arguments.options = {"MST::IdleWrite"}; // options are not feature strings
        applyMSTFeatureSwitches(arguments);
        EXPECT_EQ(FeatureList::instance().isEnabled(MSTIdleWriteFeature), c.idleWrite) << testing::PrintToString(c.features);
        EXPECT_EQ(FeatureList::instance().isEnabled(MSTPrintEccxFeature), c.printEccx) << testing::PrintToString(c.features);
    }
}

TEST_F(MSTFeatureSwitches, ASwitchedFeatureStaysOnForLaterArguments)
{
    CommandArguments on;
    on.features = {"MST::IdleWrite", "MST::PrintECCX"};
    applyMSTFeatureSwitches(on);
    // Arguments with no features or unrelated ones leave already-enabled features on.
    applyMSTFeatureSwitches(CommandArguments{});
    CommandArguments other;
    other.features = {"something else"};
    applyMSTFeatureSwitches(other);
    EXPECT_TRUE(FeatureList::instance().isEnabled(MSTIdleWriteFeature));
    EXPECT_TRUE(FeatureList::instance().isEnabled(MSTPrintEccxFeature));
}

TEST(CommandArguments, OptionsMatchWholeAndCaseSensitively)
{
    struct Case { const char* option; bool matches; };
    for (Case c : {Case{"-IGNORE_VALIDATION", true}, Case{"-ignore_validation", false},
                   Case{"-IGNORE_VALIDATION=1", false}, Case{"IGNORE_VALIDATION", false},
                   Case{"-IGNORE_VALIDATION ", false}, Case{"-IGNORE", false}}) {
        CommandArguments arguments;
        // The keyword comes second so the test shows that every option is checked, not just the
        // first one.
        arguments.options = {"-LOGS", c.option};
        EXPECT_EQ(arguments.exists(OptionKeywords::IgnoreValidation), c.matches) << c.option;
    }
    CommandArguments features;
    features.features = {"-IGNORE_VALIDATION"};
    // The same text is in the feature list, yet exists still reports false.
    EXPECT_FALSE(features.exists(OptionKeywords::IgnoreValidation)) << "feature strings are not options";
}
