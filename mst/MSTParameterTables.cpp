// The self-test vocabulary. Everything here is built by static initialisation
// in the order of definition: the features first, then the value-name tables
// (sorted as they are made), the parameter definitions, whose lookups hold
// the tables by reference, and last the two list patterns.

#include "mst/MSTParameterTables.h"

#include <utility>

using Tarvomeld::FeatureKey;
using Tarvomeld::FeatureList;

// Both keys are registered below; MSTIdleWriteFeature also becomes the required feature of the
// Enable Idle Write parameter.
const FeatureKey MSTIdleWriteFeature{1, 1};
const FeatureKey MSTPrintEccxFeature{2, 1};

namespace {

// Registers both features with a default of false during static initialisation; the flag exists
// only to run the lambda once and is never read.
[[maybe_unused]] const bool featuresRegistered = [] {
    FeatureList::instance().add(MSTIdleWriteFeature, "MST Enable Idle Write", false);
    FeatureList::instance().add(MSTPrintEccxFeature, "MST Enable Print ECCX", false);
    return true;
}();

using Row = ValueNameTable::Row;

// Builds a table from the rows plus a fallback row whose short name and description answer any
// text the rows lack. Open-valued tables such as PatternNames have no rows, so every text gets the
// same names.
ValueNameTable Names(std::vector<Row> rows, const char* shortName, const char* description)
{
    return ValueNameTable(std::move(rows), Row{"[key not found]", shortName, description});
}

// Tables of a closed set of values name an unknown one alike.
ValueNameTable ClosedNames(std::vector<Row> rows)
{
    return Names(std::move(rows), "Unrecognized value", "Unrecognized value");
}

} // namespace

// Each closed table also has a row for the empty text, because set() looks names up even for an
// empty (default) text; here "" names the same default as "0".
const ValueNameTable SkipBlocksNames = ClosedNames({
    {"0", "False", "Do not skip blocks"},
    {"1", "True", "Skip blocks"},
    {"", "False", "Do not skip blocks [default]"},
});
const ValueNameTable DisableSataNames = ClosedNames({
    {"0", "False", "Do not remain in MST mode after the test ends (do not keep SATA disabled)."},
    {"1", "True", "Remain in MST mode after the test ends (keep SATA disabled)."},
    {"", "False", "Do not remain in MST mode after the test ends (do not keep SATA disabled)"},
});
const ValueNameTable BlinkFaultLedNames = ClosedNames({
    {"0", "False", "Blink the activity LED"},
    {"1", "True", "Blink the fault LED"},
    {"2", "GPIO-13", "Blink GPIO-13"},
    {"3", "RS232 TXD", "RS232 TXD"},
    {"", "False", "Blink the activity LED"},
});
const ValueNameTable RandomBlocksNames = ClosedNames({
    {"0", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."},
    {"1", "True", "Pick blocks randomly"},
    {"", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."},
});
const ValueNameTable DoNotEraseNames = ClosedNames({
    {"0", "False", "Erase the device at the end of the test."},
    {"1", "True", "Do not erase the device"},
    {"", "False", "Erase the device at the end of the test."},
});
// The rows are keyed by the texts kPhy admits; "0" and "" both name the unused burn-in, just as
// convertPhySpeed gives 0 for both.
const ValueNameTable PhySpeedNames = ClosedNames({
    {"0", "", "Do not use Burn-In SATA PHY"},
    {"1.5Gbps", "Speed", "Burn-In at 1.5 Gbps"},
    {"3Gbps", "Speed", "Burn-In at 3 Gbps"},
    {"6Gbps", "Speed", "Burn-In at 6 Gbps"},
    {"", "0", "Do not use Burn-In SATA PHY"},
});
const ValueNameTable PatternNames = Names({}, "Pattern", "Data pattern to write");
const ValueNameTable IterationsNames = Names({}, "Cycles", "Number of times to run the test");
const ValueNameTable RunTimeNames = Names({}, "Seconds", "Number of seconds to run the test");
const ValueNameTable CycleTimeoutNames =
    Names({}, "Seconds", "The maximum time allowed for a test cycle.  A timeout causes the self-test to abort.");
// Only the empty text has a row, so a default shows "16 Errors" and any given number shows the
// fallback "Errors".
const ValueNameTable BitThresholdNames =
    Names({{"", "16 Errors", "The maximum number of bit errors to ignore before reporting"}}, "Errors",
          "The maximum number of bit errors to ignore before reporting");
const ValueNameTable RecordCycleTimeNames = ClosedNames({
    {"0", "False", "Do not record the cycle start time as an MST event."},
    {"1", "True", "Record the cycle start time as an MST event"},
    {"", "False", "Do not record the cycle start time as an MST event"},
});
const ValueNameTable DelayIntervalNames = Names({}, "Seconds", "Seconds to wait before executing.");
// Used only by the terminator record.
const ValueNameTable NullArgumentNames = Names({}, "Null argument", "Null argument.");
const ValueNameTable AddProgramFailuresNames = ClosedNames({
    {"0", "False", "Do not add program failures to grown defects list"},
    {"1", "True", "Add program failures to grown defects list"},
    {"", "False", "Do not add program failures to grown defects list"},
});
const ValueNameTable GpioSelectNames = Names({}, "GPIO Pin", "GPIO selected pin number");
const ValueNameTable DisableReadRetryNames = ClosedNames({
    {"0", "False", "Enable Read Retry operation."},
    {"1", "True", "Disable Read Retry operation"},
    {"", "False", "Enable Read Retry operation"},
});
const ValueNameTable IdleWriteNames = ClosedNames({
    {"0", "False", "Disable Idle Write operation."},
    {"1", "True", "Enable Idle Write operation"},
    {"", "False", "Disable Idle Write operation"},
});

namespace {

// The patterns of the parameter texts; each also accepts the empty text.
const std::string kDecimal = "(\\d+)?";
// Only a lowercase "0x" and at most eight digits are admitted, so a matching text never reaches
// the clamp in convertHex. The digits may be empty, so "0x" alone matches and converts to 0.
const std::string kHex = "((0x)?([[:xdigit:]]{0,8}))?";
// None of these patterns admits blanks or a sign, so the blank and sign handling of the validators
// is never reached through set() with these definitions.
const std::string kFlag = "(0|1)?";
const std::string kLed = "(0|1|2|3)?";
// Only "13" or the empty text matches; the decimal validator then accepts, and convertDecimal
// gives 13.
const std::string kGpio = "(13)?";
const std::string kPhy = "(0|1\\.5Gbps|3Gbps|6Gbps)?";

// feature defaults to {}, that is {0, 0}, meaning no required feature; the validator and converter
// are moved into the copy.
MSTParameter Definition(const char* name, uint32_t number, const std::string& pattern, ParameterValidator validator,
                        ParameterConverter converter, const ValueNameTable& names, FeatureKey feature = {})
{
    MSTParameter p;
    p.name = name;
    p.number = number;
    p.pattern = pattern;
    p.validator = std::move(validator);
    p.converter = std::move(converter);
    p.shortNameLookup = Tarvomeld::GetShortName(names);
    p.descriptionLookup = Tarvomeld::GetDescription(names);
    p.requiredFeature = feature;
    return p;
}

// Number 0 with a no-op validator and converter; copyParameterList drops this record, so it never
// reaches a command's list.
MSTParameter Terminator()
{
    return Definition("Null Argument", 0, kDecimal, validateNothing, convertZero, NullArgumentNames);
}

} // namespace

// The number sent with each value is not its position: Write Pattern is number 3 and Skip Blocks
// number 5, with no 4. Enable Idle Write alone requires a feature.
const std::vector<MSTParameter> WriteParameters = {
    Definition("Iterations", 1, kDecimal, validateDecimal, convertDecimal, IterationsNames),
    Definition("Run Time", 2, kDecimal, validateDecimal, convertDecimal, RunTimeNames),
    Definition("Write Pattern", 3, kHex, validateHex, convertHex, PatternNames),
    Definition("Skip Blocks", 5, kFlag, validateNothing, convertBool, SkipBlocksNames),
    Definition("Disable SATA", 6, kFlag, validateNothing, convertBool, DisableSataNames),
    Definition("Blink Fault LED", 7, kLed, validateNothing, convertDecimal, BlinkFaultLedNames),
    Definition("PHY Speed", 8, kPhy, validateNothing, convertPhySpeed, PhySpeedNames),
    Definition("Cycle Timeout", 9, kDecimal, validateDecimal, convertDecimal, CycleTimeoutNames),
    Definition("Bit Threshold", 10, kDecimal, validateDecimal, convertDecimal, BitThresholdNames),
    Definition("Random Blocks", 11, kFlag, validateNothing, convertBool, RandomBlocksNames),
    Definition("Do Not Erase", 12, kFlag, validateNothing, convertBool, DoNotEraseNames),
    Definition("Record Cycle Time", 13, kFlag, validateNothing, convertBool, RecordCycleTimeNames),
    Definition("GPIO Select", 14, kGpio, validateDecimal, convertDecimal, GpioSelectNames),
    Definition("Disable Read Retry", 15, kFlag, validateNothing, convertBool, DisableReadRetryNames),
    Definition("Enable Idle Write", 16, kFlag, validateNothing, convertBool, IdleWriteNames, MSTIdleWriteFeature),
    Terminator(),
};

// The numbers are 1, 2, 6, 7 and 8: Disable SATA and Blink Fault LED keep their Write numbers, but
// GPIO Select is 8 here, not 14.
const std::vector<MSTParameter> PhyBurnInParameters = {
    Definition("PHY Speed", 1, kPhy, validateNothing, convertPhySpeed, PhySpeedNames),
    Definition("Run Time", 2, kDecimal, validateDecimal, convertDecimal, RunTimeNames),
    Definition("Disable SATA", 6, kFlag, validateNothing, convertBool, DisableSataNames),
    Definition("Blink Fault LED", 7, kLed, validateNothing, convertDecimal, BlinkFaultLedNames),
    Definition("GPIO Select", 8, kGpio, validateDecimal, convertDecimal, GpioSelectNames),
    Terminator(),
};

const std::vector<MSTParameter> DelayParameters = {
    Definition("Delay Interval", 1, kDecimal, validateDecimal, convertDecimal, DelayIntervalNames),
    Terminator(),
};

// Holds only the terminator, so copyParameterList gives Erase an empty list.
const std::vector<MSTParameter> EraseParameters = {
    Terminator(),
};

// Both hexadecimal write patterns share PatternNames, so they show the same names.
const std::vector<MSTParameter> StressParameters = {
    Definition("Iterations", 1, kDecimal, validateDecimal, convertDecimal, IterationsNames),
    Definition("Add Program Failures", 2, kFlag, validateNothing, convertBool, AddProgramFailuresNames),
    Definition("Random Blocks", 3, kFlag, validateNothing, convertBool, RandomBlocksNames),
    Definition("Lower Pages Write Pattern", 4, kHex, validateHex, convertHex, PatternNames),
    Definition("Upper Pages Write Pattern", 5, kHex, validateHex, convertHex, PatternNames),
    Definition("Cycle Timeout", 6, kDecimal, validateDecimal, convertDecimal, CycleTimeoutNames),
    Definition("Blink Fault LED", 7, kLed, validateNothing, convertDecimal, BlinkFaultLedNames),
    Definition("Record Cycle Time", 8, kFlag, validateNothing, convertBool, RecordCycleTimeNames),
    Definition("GPIO Select", 9, kGpio, validateDecimal, convertDecimal, GpioSelectNames),
    Definition("Do Not Erase", 10, kFlag, validateNothing, convertBool, DoNotEraseNames),
    Terminator(),
};

// Read as a whole-text match, ":5::0x1" fits as ":5", ":" and ":0x1", while "5:1" and the empty
// text do not.
const boost::regex ParameterListRegex("(:[^:]*)+");
const boost::regex ParameterRegex(":([^:]*)");

// Needs a non-empty array that ends in its terminator, as every array above does.
std::vector<MSTParameter> copyParameterList(const std::vector<MSTParameter>& definitions)
{
    // The terminator is the last record of every definition array.
    return std::vector<MSTParameter>(definitions.begin(), definitions.end() - 1);
}

std::vector<std::string> collectParameterTexts(const std::string& parameterPart)
{
    std::vector<std::string> texts;
    // Each match is a colon and the characters up to the next colon, and the search skips any text
    // before the first colon. Example: "x:10::0x5" gives "10", "" and "0x5".
    for (boost::sregex_iterator it(parameterPart.begin(), parameterPart.end(), ParameterRegex), end; it != end; ++it)
        texts.push_back((*it)[1].matched ? (*it)[1].str() : std::string());
    return texts;
}
