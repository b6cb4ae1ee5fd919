/*
 * Checks the value name tables that name each parameter's text and the parameter definition lists
 * of each MST command. A table is sorted by key, and find returns either an exactly matching row
 * or its one sentinel row. Each definition binds a name, a code number, a validation pattern and
 * lookups into one of these tables. Every definition list ends with a "Null Argument" terminator,
 * which copyParameterList leaves out. The file also checks how a colon-led parameter string splits
 * into texts, and that the two MST features start off and switch on at once.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/FeatureList.h"
#include "MSTTestSupport.h"
#include "mst/MSTParameterTables.h"

namespace {

using Row = ValueNameTable::Row;

// The rows exclude the sentinel. Tables for free values have no rows, so every text gets the
// sentinel, whose names give the unit.
struct TableCase {
    const char* name;
    const ValueNameTable* table;
    std::vector<Row> rows;
    const char* sentinelShortName;
    const char* sentinelDescription;
};

// Tables of fixed choices name any text they lack with this sentinel text.
const char* const kUnrecognized = "Unrecognized value";

std::vector<TableCase> ExpectedTables()
{
    return {
        {"SkipBlocks", &SkipBlocksNames,
         {{"0", "False", "Do not skip blocks"}, {"1", "True", "Skip blocks"},
          {"", "False", "Do not skip blocks [default]"}},
         kUnrecognized, kUnrecognized},
        {"DisableSata", &DisableSataNames,
         {{"0", "False", "Do not remain in MST mode after the test ends (do not keep SATA disabled)."},
          {"1", "True", "Remain in MST mode after the test ends (keep SATA disabled)."},
          {"", "False", "Do not remain in MST mode after the test ends (do not keep SATA disabled)"}},
         kUnrecognized, kUnrecognized},
        {"BlinkFaultLed", &BlinkFaultLedNames,
         {{"0", "False", "Blink the activity LED"}, {"1", "True", "Blink the fault LED"},
          {"2", "GPIO-13", "Blink GPIO-13"}, {"3", "RS232 TXD", "RS232 TXD"},
          {"", "False", "Blink the activity LED"}},
         kUnrecognized, kUnrecognized},
        {"RandomBlocks", &RandomBlocksNames,
         {{"0", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."},
          {"1", "True", "Pick blocks randomly"},
          {"", "False", "Do not pick blocks randomly. Pick blocks sequentially when possible."}},
         kUnrecognized, kUnrecognized},
        {"DoNotErase", &DoNotEraseNames,
         {{"0", "False", "Erase the device at the end of the test."}, {"1", "True", "Do not erase the device"},
          {"", "False", "Erase the device at the end of the test."}},
         kUnrecognized, kUnrecognized},
        {"PhySpeed", &PhySpeedNames,
         {{"0", "", "Do not use Burn-In SATA PHY"}, {"1.5Gbps", "Speed", "Burn-In at 1.5 Gbps"},
          {"3Gbps", "Speed", "Burn-In at 3 Gbps"}, {"6Gbps", "Speed", "Burn-In at 6 Gbps"},
          {"", "0", "Do not use Burn-In SATA PHY"}},
         kUnrecognized, kUnrecognized},
        {"Pattern", &PatternNames, {}, "Pattern", "Data pattern to write"},
        {"Iterations", &IterationsNames, {}, "Cycles", "Number of times to run the test"},
        {"RunTime", &RunTimeNames, {}, "Seconds", "Number of seconds to run the test"},
        {"CycleTimeout", &CycleTimeoutNames, {}, "Seconds",
         "The maximum time allowed for a test cycle.  A timeout causes the self-test to abort."},
        {"BitThreshold", &BitThresholdNames,
         {{"", "16 Errors", "The maximum number of bit errors to ignore before reporting"}}, "Errors",
         "The maximum number of bit errors to ignore before reporting"},
        {"RecordCycleTime", &RecordCycleTimeNames,
         {{"0", "False", "Do not record the cycle start time as an MST event."},
          {"1", "True", "Record the cycle start time as an MST event"},
          {"", "False", "Do not record the cycle start time as an MST event"}},
         kUnrecognized, kUnrecognized},
        {"DelayInterval", &DelayIntervalNames, {}, "Seconds", "Seconds to wait before executing."},
        {"NullArgument", &NullArgumentNames, {}, "Null argument", "Null argument."},
        {"AddProgramFailures", &AddProgramFailuresNames,
         {{"0", "False", "Do not add program failures to grown defects list"},
          {"1", "True", "Add program failures to grown defects list"},
          {"", "False", "Do not add program failures to grown defects list"}},
         kUnrecognized, kUnrecognized},
        {"GpioSelect", &GpioSelectNames, {}, "GPIO Pin", "GPIO selected pin number"},
        {"DisableReadRetry", &DisableReadRetryNames,
         {{"0", "False", "Enable Read Retry operation."}, {"1", "True", "Disable Read Retry operation"},
          {"", "False", "Enable Read Retry operation"}},
         kUnrecognized, kUnrecognized},
        {"IdleWrite", &IdleWriteNames,
         {{"0", "False", "Disable Idle Write operation."}, {"1", "True", "Enable Idle Write operation"},
          {"", "False", "Disable Idle Write operation"}},
         kUnrecognized, kUnrecognized},
    };
}

// The texts every lookup of a table gives, for its keys and a few others.
std::vector<std::string> Probes(const ValueNameTable& table)
{
    // The standard probes are added to every table's own keys, so keys and non-keys are both
    // compared.
    std::vector<std::string> probes = {"", "0", "1", "2", "3", "zz", "1.5gbps", "[key not found]"};
    for (const Row* row = table.begin(); row != table.end(); ++row)
        probes.push_back(row->key);
    return probes;
}

// True when both lookups of p name every probe as table does.
bool LookupsBoundTo(const MSTParameter& p, const ValueNameTable& table)
{
    // Both the short-name and the description lookup must agree with the table on every probe,
    // which ties a parameter to exactly that table's texts.
    for (const std::string& probe : Probes(table))
        if (p.shortNameLookup(probe) != table.find(probe).shortName ||
            p.descriptionLookup(probe) != table.find(probe).description)
            return false;
    return true;
}

} // namespace

TEST(MSTValueNames, EveryTableNamesItsKeysAndSendsTheRestToItsSentinel)
{
    for (const TableCase& c : ExpectedTables()) {
        SCOPED_TRACE(c.name);
        const ValueNameTable& table = *c.table;
        // The sentinel lies outside the begin-end range, so the range holds only the listed rows.
        ASSERT_EQ(static_cast<size_t>(table.end() - table.begin()), c.rows.size());
        for (const Row& row : c.rows) {
            const Row& found = table.find(row.key);
            EXPECT_EQ(found.key, row.key);
            EXPECT_EQ(found.shortName, row.shortName) << "'" << row.key << "'";
            EXPECT_EQ(found.description, row.description) << "'" << row.key << "'";
        }
        EXPECT_EQ(table.sentinel().key, "[key not found]");
        // "00" and " 1" miss even where "0" and "1" are keys, because keys match as whole texts,
        // not as numbers.
        for (const char* unknown : {"[key not found]", "zz", "00", " 1"}) {
            if (std::any_of(c.rows.begin(), c.rows.end(), [&](const Row& r) { return r.key == unknown; }))
                continue;
            // The address is compared, so find must return a reference to the sentinel itself.
            EXPECT_EQ(&table.find(unknown), &table.sentinel()) << unknown;
        }
        EXPECT_EQ(table.sentinel().shortName, c.sentinelShortName);
        EXPECT_EQ(table.sentinel().description, c.sentinelDescription);
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                                   [](const Row& a, const Row& b) { return a.key < b.key; }));
        if (!c.rows.empty()) {
            // The empty text sorts first and carries the default naming, which can differ from the
            // row for "0", as in PhySpeed.
            EXPECT_EQ(table.begin()->key, "") << "sorted tables start with the row of the empty text";
        }
    }
}

TEST(MSTValueNames, LookupsAreExactAndCaseSensitive)
{
    auto shortName = Tarvomeld::GetShortName(PhySpeedNames);
    EXPECT_EQ(shortName("3Gbps"), "Speed");
    // In PhySpeed the "0" row has an empty short name while the empty-text row's short name is
    // "0", so the two stay distinct.
    EXPECT_EQ(shortName("0"), "");
    EXPECT_EQ(shortName(""), "0");
    EXPECT_EQ(shortName("3gbps"), "Unrecognized value");
    EXPECT_EQ(shortName("3Gbps "), "Unrecognized value");
    // A table with no rows gives its sentinel's name for any text, even an empty or very large
    // one.
    for (const char* text : {"", "1", "4294967295"})
        EXPECT_EQ(Tarvomeld::GetShortName(IterationsNames)(text), "Cycles") << text;
    EXPECT_EQ(Tarvomeld::GetDescription(SkipBlocksNames)("2"), "Unrecognized value");
}

namespace {

struct DefinitionCase {
    const char* name;
    uint32_t number;
    const char* pattern;
    const ValueNameTable* names;
};

// These are the exact regex texts each definition holds. Hex allows an optional 0x and up to eight
// digits, and every pattern also accepts an empty text.
const char* const kDecimal = "(\\d+)?";
const char* const kHex = "((0x)?([[:xdigit:]]{0,8}))?";
const char* const kFlag = "(0|1)?";
const char* const kLed = "(0|1|2|3)?";
const char* const kGpio = "(13)?";
const char* const kPhy = "(0|1\\.5Gbps|3Gbps|6Gbps)?";

void ExpectDefinitions(const char* command, const std::vector<MSTParameter>& definitions,
                       const std::vector<DefinitionCase>& expected)
{
    SCOPED_TRACE(command);
    // The definition lists keep their terminator, so they have one more entry than the expected
    // parameters.
    ASSERT_EQ(definitions.size(), expected.size() + 1) << "the parameters and the terminator";
    std::vector<MSTParameter> list = copyParameterList(definitions);
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const MSTParameter& p = list[i];
        const DefinitionCase& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.number, e.number);
        EXPECT_EQ(p.pattern, e.pattern);
        EXPECT_TRUE(LookupsBoundTo(p, *e.names));
        // Definitions start unfilled: no text or names, invalid, with value 0, until a parameter
        // text is applied.
        EXPECT_TRUE(p.text.empty() && p.shortName.empty() && p.description.empty());
        EXPECT_FALSE(p.valid);
        EXPECT_EQ(p.value, 0u);
        const bool needsIdleWrite = std::string(e.name) == "Enable Idle Write";
        // Only "Enable Idle Write" requires a feature. Every other parameter carries a default
        // FeatureKey.
        EXPECT_EQ(p.requiredFeature, needsIdleWrite ? MSTIdleWriteFeature : Tarvomeld::FeatureKey{});
    }
    const MSTParameter& terminator = definitions.back();
    EXPECT_EQ(terminator.name, "Null Argument");
    EXPECT_EQ(terminator.number, 0u);
    EXPECT_EQ(terminator.pattern, kDecimal);
    EXPECT_TRUE(LookupsBoundTo(terminator, NullArgumentNames));
    // The terminator's converter ignores its text and gives 0.
    EXPECT_EQ(terminator.converter("12"), 0u);
}

} // namespace

TEST(MSTParameterDefinitions, EachCommandListsItsParametersInOrder)
{
    ExpectDefinitions("W", WriteParameters,
                      {{"Iterations", 1, kDecimal, &IterationsNames},
                       {"Run Time", 2, kDecimal, &RunTimeNames},
                       {"Write Pattern", 3, kHex, &PatternNames},
                       {"Skip Blocks", 5, kFlag, &SkipBlocksNames},
                       {"Disable SATA", 6, kFlag, &DisableSataNames},
                       {"Blink Fault LED", 7, kLed, &BlinkFaultLedNames},
                       {"PHY Speed", 8, kPhy, &PhySpeedNames},
                       {"Cycle Timeout", 9, kDecimal, &CycleTimeoutNames},
                       {"Bit Threshold", 10, kDecimal, &BitThresholdNames},
                       {"Random Blocks", 11, kFlag, &RandomBlocksNames},
                       {"Do Not Erase", 12, kFlag, &DoNotEraseNames},
                       {"Record Cycle Time", 13, kFlag, &RecordCycleTimeNames},
                       {"GPIO Select", 14, kGpio, &GpioSelectNames},
                       {"Disable Read Retry", 15, kFlag, &DisableReadRetryNames},
                       {"Enable Idle Write", 16, kFlag, &IdleWriteNames}});
    ExpectDefinitions("P", PhyBurnInParameters,
                      {{"PHY Speed", 1, kPhy, &PhySpeedNames},
                       {"Run Time", 2, kDecimal, &RunTimeNames},
                       {"Disable SATA", 6, kFlag, &DisableSataNames},
                       {"Blink Fault LED", 7, kLed, &BlinkFaultLedNames},
                       {"GPIO Select", 8, kGpio, &GpioSelectNames}});
    ExpectDefinitions("D", DelayParameters, {{"Delay Interval", 1, kDecimal, &DelayIntervalNames}});
    // Erase has no parameters, so its list holds only the terminator.
    ExpectDefinitions("E", EraseParameters, {});
    ExpectDefinitions("S", StressParameters,
                      {{"Iterations", 1, kDecimal, &IterationsNames},
                       {"Add Program Failures", 2, kFlag, &AddProgramFailuresNames},
                       {"Random Blocks", 3, kFlag, &RandomBlocksNames},
                       {"Lower Pages Write Pattern", 4, kHex, &PatternNames},
                       {"Upper Pages Write Pattern", 5, kHex, &PatternNames},
                       {"Cycle Timeout", 6, kDecimal, &CycleTimeoutNames},
                       {"Blink Fault LED", 7, kLed, &BlinkFaultLedNames},
                       {"Record Cycle Time", 8, kFlag, &RecordCycleTimeNames},
                       {"GPIO Select", 9, kGpio, &GpioSelectNames},
                       {"Do Not Erase", 10, kFlag, &DoNotEraseNames}});
}

TEST(MSTParameterDefinitions, ParameterTextsAreTheColonLedPieces)
{
    struct Case { const char* part; bool isList; std::vector<std::string> texts; };
    const Case cases[] = {
        {":1::3", true, {"1", "", "3"}},
        {":", true, {""}},
        {"::", true, {"", ""}},
        {"", false, {}},
        {"rite:5", false, {":5"}},
        {":a b:\t", true, {"a b", "\t"}},
    };
    for (const Case& c : cases) {
        // regex_match must match the whole string, not just a part of it.
        EXPECT_EQ(boost::regex_match(std::string(c.part), ParameterListRegex), c.isList) << c.part;
        if (c.isList) {
            EXPECT_EQ(collectParameterTexts(c.part), c.texts) << c.part;
        }
    }
}

using MSTFeatureRegistration = MSTFeaturesOff;

TEST_F(MSTFeatureRegistration, BothFeaturesAreRegisteredOffBeforeMain)
{
    Tarvomeld::FeatureList& features = Tarvomeld::FeatureList::instance();
    // The two keys are compared by value, so a change to either number fails here.
    EXPECT_EQ(MSTIdleWriteFeature, (Tarvomeld::FeatureKey{1, 1}));
    EXPECT_EQ(MSTPrintEccxFeature, (Tarvomeld::FeatureKey{2, 1}));
    EXPECT_FALSE(features.isEnabled(MSTIdleWriteFeature));
    EXPECT_FALSE(features.isEnabled(MSTPrintEccxFeature));
    // Registered: a switch is taken at once rather than left pending.
    features.set(MSTIdleWriteFeature, true);
    features.set(MSTPrintEccxFeature, true);
    EXPECT_TRUE(features.isEnabled(MSTIdleWriteFeature));
    EXPECT_TRUE(features.isEnabled(MSTPrintEccxFeature));
}
