/*
 * Tests a registry of features keyed by number pairs. A switch requested with set on an
 * unregistered key is held pending until a feature of that key is added, then applied to it. A key
 * with either half zero reports enabled whatever is registered, while an unregistered key reports
 * disabled. NothingPendingFor probes a key by clearing every registration, adding one that is on
 * and checking whether it stays on.
 */
#include <gtest/gtest.h>

#include "Common/Utility/FeatureList.h"

using Tarvomeld::FeatureKey;
using Tarvomeld::FeatureList;

namespace {

// True when no switch of key is pending: a fresh registration with the flag on
// keeps it (a pending switch would be applied to it at once).
bool NothingPendingFor(FeatureList& list, FeatureKey key)
{
    // Remove takes one registration per call, so looping until it fails clears them all. Otherwise
    // an older registration, not the probe, would answer isEnabled.
    while (list.remove(key)) {
    }
    list.add(key, "probe", true);
    bool kept = list.isEnabled(key);
    // Dropping the probe leaves the key unregistered, as the loop above left it.
    list.remove(key);
    return kept;
}

} // namespace

TEST(FeatureList, KeyWithAZeroHalfIsAlwaysEnabled)
{
    FeatureList list;
    // Zero in either half, or both, counts as enabled on a fresh list with nothing registered.
    for (FeatureKey key : {FeatureKey{0, 5}, FeatureKey{7, 0}, FeatureKey{0, 0}})
        EXPECT_TRUE(list.isEnabled(key)) << key.first << "," << key.second;
    EXPECT_FALSE(list.isEnabled({3, 4})) << "an unregistered key";
    list.add({0, 5}, "off", false);
    // Registering {0, 5} off does not change its answer, because the zero-half rule outranks the
    // registration flag.
    EXPECT_TRUE(list.isEnabled({0, 5})) << "even when registered off";
}

TEST(FeatureList, SwitchRequestedBeforeRegistrationTakesEffectOnAdd)
{
    FeatureList list;
    // {1, 1} is not registered yet, so this switch waits, and the add below with false comes out
    // on.
    list.set({1, 1}, true);
    list.add({1, 1}, "MST Enable Idle Write", false);
    EXPECT_TRUE(list.isEnabled({1, 1}));
    // Checks that the switch was used up when applied, not kept for later registrations.
    EXPECT_TRUE(NothingPendingFor(list, {1, 1}));
}

TEST(FeatureList, LastOfSeveralSwitchesWinsAndNoneStaysPending)
{
    FeatureList list;
    list.add({1, 1}, "MST Enable Idle Write", false);
    // The key is registered, so each switch applies at once, and the later off wins.
    list.set({1, 1}, true);
    list.set({1, 1}, false);
    EXPECT_FALSE(list.isEnabled({1, 1}));
    EXPECT_TRUE(NothingPendingFor(list, {1, 1}));
}

TEST(FeatureList, SwitchOfUnknownKeyStaysPendingUntilItsFeatureIsAdded)
{
    FeatureList list;
    list.add({1, 1}, "other", false);
    list.set({9, 9}, true);
    // {9, 9} has no registration yet, so it reads disabled even though a switch to on is waiting.
    EXPECT_FALSE(list.isEnabled({9, 9}));
    EXPECT_FALSE(list.isEnabled({9, 9})) << "still pending after being consulted";
    // Registering {9, 9} off takes up the waiting switch, so the feature comes out on.
    list.add({9, 9}, "late", false);
    EXPECT_TRUE(list.isEnabled({9, 9}));
    EXPECT_FALSE(list.isEnabled({1, 1})) << "other keys untouched";
}

TEST(FeatureList, RemoveTakesTheFirstRegistrationAndLeavesSwitchesPending)
{
    FeatureList list;
    list.add({4, 2}, "first", true);
    // Two registrations of one key can coexist, and isEnabled answers from the one added first.
    list.add({4, 2}, "second", false);
    EXPECT_TRUE(list.isEnabled({4, 2})) << "served by the first registration";
    EXPECT_TRUE(list.remove({4, 2}));
    EXPECT_FALSE(list.isEnabled({4, 2})) << "now the second";
    EXPECT_TRUE(list.remove({4, 2}));
    EXPECT_FALSE(list.remove({4, 2}));

    // With no registration left, the switch is held pending. The failing remove below does not
    // discard it, so the later add still receives it.
    list.set({4, 2}, true);
    EXPECT_FALSE(list.remove({4, 2}));
    list.add({4, 2}, "again", false);
    EXPECT_TRUE(list.isEnabled({4, 2})) << "the switch survived the failed remove";
}

TEST(FeatureList, CopiesShareOneRegistry)
{
    FeatureList list;
    // The copy and the original act on one registry, so a switch sent through list reaches the
    // feature added through copy.
    FeatureList copy = list;
    copy.add({2, 1}, "MST Enable Print ECCX", false);
    list.set({2, 1}, true);
    EXPECT_TRUE(copy.isEnabled({2, 1}));
    // instance() returns the same object on each call.
    EXPECT_EQ(&FeatureList::instance(), &FeatureList::instance());
}
