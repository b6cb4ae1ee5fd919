#pragma once

#include "mst/CommandArguments.h"

// Switches the self-test features on whose tokens the feature strings hold
// exactly: "MST::IdleWrite" (the Write command's Enable Idle Write parameter)
// and "MST::PrintECCX" (the ECCX wording of error events). Nothing is switched
// off; the switches take effect at the next query of the feature registry.
void applyMSTFeatureSwitches(const Tarvomeld::CommandLine::CommandArguments& arguments);
