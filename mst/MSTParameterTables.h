#pragma once

#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "Common/Utility/FeatureList.h"
#include "mst/MSTParameter.h"
#include "mst/SortedNameTable.h"

// The vocabulary of the self-test command language, built before main runs
// and constant afterwards.

// The two optional self-test features, registered off at start-up.
extern const Tarvomeld::FeatureKey MSTIdleWriteFeature;  // {1, 1}
extern const Tarvomeld::FeatureKey MSTPrintEccxFeature;  // {2, 1}

// Value names of the parameter texts.
using ValueNameTable = Tarvomeld::SortedNameTable<std::string>;
extern const ValueNameTable SkipBlocksNames;
extern const ValueNameTable DisableSataNames;
extern const ValueNameTable BlinkFaultLedNames;
extern const ValueNameTable RandomBlocksNames;
extern const ValueNameTable DoNotEraseNames;
extern const ValueNameTable PhySpeedNames;
extern const ValueNameTable PatternNames;
extern const ValueNameTable IterationsNames;
extern const ValueNameTable RunTimeNames;
extern const ValueNameTable CycleTimeoutNames;
extern const ValueNameTable BitThresholdNames;
extern const ValueNameTable RecordCycleTimeNames;
extern const ValueNameTable DelayIntervalNames;
extern const ValueNameTable NullArgumentNames;
extern const ValueNameTable AddProgramFailuresNames;
extern const ValueNameTable GpioSelectNames;
extern const ValueNameTable DisableReadRetryNames;
extern const ValueNameTable IdleWriteNames;

// The parameter definitions of the five commands, each ending with a
// "Null Argument" terminator record that is not a parameter.
extern const std::vector<MSTParameter> WriteParameters;     // W, 15 parameters
extern const std::vector<MSTParameter> PhyBurnInParameters; // P, 5
extern const std::vector<MSTParameter> DelayParameters;     // D, 1
extern const std::vector<MSTParameter> EraseParameters;     // E, none
extern const std::vector<MSTParameter> StressParameters;    // S, 10

// A command's parameter list: copies of its definitions up to, not including,
// the terminator.
std::vector<MSTParameter> copyParameterList(const std::vector<MSTParameter>& definitions);

// A complete parameter list (one or more colon-led texts), and one parameter
// (group 1 is its text without the colon).
extern const boost::regex ParameterListRegex;
extern const boost::regex ParameterRegex;

// The parameter texts of a colon-led list, in order.
std::vector<std::string> collectParameterTexts(const std::string& parameterPart);
