/*
 * Checks object-level behaviour that needs no simulated drive: the path copies held by QZ_DriveIO
 * and QZ_SATA and their length limit, constructor refusal of missing paths, and QZ_Exception's
 * message limit. It also covers wiping of the diagnostic key and of SecretCommand records, the
 * fallback message callback, and the four SCT SMART-log command builders. WipeRecorder logs each
 * wipe with its address and bytes, so a test can prove that a secret was erased where it lived.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "drive/QZ_DriveIO.h"

// Changing the caller's array after construction leaves both stored paths unchanged, and the two
// pointers differ, so each object has its own copy.
TEST(DriveObjects, DriveIOHoldsTwoSeparateCopiesOfThePath)
{
    char path[] = "/dev/sg3";
    QZ_DriveIO drive(path);
    path[7] = '9';
    EXPECT_STREQ(drive.devicePath, "/dev/sg3");
    EXPECT_STREQ(drive.sata->devicePath, "/dev/sg3");
    EXPECT_NE(drive.devicePath, drive.sata->devicePath);
}

TEST(DriveObjects, NewSataStartsClean)
{
    QZ_SATA sata("/dev/sg0");
    const uint8_t zero[16] = {};
    // A new QZ_SATA has an all-zero key, an empty extendedError, no callback and unlock level 0.
    EXPECT_EQ(memcmp(sata.diagnosticKey, zero, sizeof zero), 0);
    EXPECT_STREQ(sata.extendedError, "");
    EXPECT_FALSE(sata.messageCallback);
    EXPECT_EQ(sata.unlockLevel, 0);
}

TEST(DriveObjects, DiagnosticKeyIsWipedWhenTheSataGoes)
{
    const std::vector<uint8_t> key = {0x9A, 0x11, 0x7E, 0x42, 0xD3, 0x05, 0xBC, 0x68,
                                      0x21, 0xF0, 0x4D, 0x93, 0x3A, 0xE7, 0x56, 0xC1};
    WipeRecorder recorder;
    const void* address = nullptr;
    {
        QZ_SATA sata("/dev/sg0");
        sata.SetDiagnosticKey(key.data());
        // The address is taken while the object lives and compared only after its destructor has
        // run at the end of the block.
        address = sata.diagnosticKey;
    }
    // Exactly one 16-byte wipe held the key bytes, and the next check ties it to the object's own
    // diagnosticKey.
    ASSERT_EQ(recorder.count(key.size(), key), 1u);
    const auto wipe = std::find_if(recorder.wipes.begin(), recorder.wipes.end(),
                                   [&](const WipeRecorder::Wipe& w) { return w.bytes == key; });
    EXPECT_EQ(wipe->address, address) << "the object's own key";
}

// A record that holds a secret is wiped whole, then released; one made
// without the wipe is only released.
TEST(DriveObjects, SecretCommandIsWipedWholeBeforeItIsReleased)
{
    WipeRecorder recorder;
    const std::vector<uint8_t> secret(ATA_SECTOR_SIZE, 0x6B);
    const void* address = nullptr;
    {
        SecretCommand command(new AtaCommand);
        ClearAtaCommand(*command);
        memcpy(command->sector, secret.data(), secret.size());
        address = command.get();
    }
    ASSERT_EQ(recorder.wipes.size(), 1u);
    EXPECT_EQ(recorder.wipes[0].address, address);
    // The single wipe covers the whole AtaCommand, not only its sector, and happens at the
    // record's own address.
    EXPECT_EQ(recorder.count(sizeof(AtaCommand), secret), 1u);

    { SecretCommand plain(new AtaCommand(), WipingDelete{false}); }
    // WipingDelete{false} releases the record without a wipe, so the count stays at one.
    EXPECT_EQ(recorder.wipes.size(), 1u);
}

TEST(DriveObjects, LongPathIsCutTo1023Characters)
{
    std::string path(2000, 'p');
    QZ_DriveIO drive(path.c_str());
    // A 2000-character path is cut to 1023 characters in both copies.
    EXPECT_EQ(strlen(drive.devicePath), 1023u);
    EXPECT_EQ(strlen(drive.sata->devicePath), 1023u);
}

TEST(DriveObjects, ConstructorsRefuseMissingPaths)
{
    // A null pointer and an empty string are both refused, each constructor throwing QZ_Exception
    // with its own message.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        try {
            QZ_DriveIO drive(path);
            FAIL() << "no exception";
        } catch (const QZ_Exception& e) {
            EXPECT_STREQ(e.message, "QZ_DriveIO:: 40 :: ERROR: Can not initialize the class, empty name supplied.");
        }
        try {
            QZ_SATA sata(path);
            FAIL() << "no exception";
        } catch (const QZ_Exception& e) {
            EXPECT_STREQ(e.message, "QZ_SATA:: 92 :: ERROR: Cannot initialize the class, empty name supplied.");
        }
    }
}

TEST(DriveObjects, ExceptionKeepsAtMost512Characters)
{
    std::string text(600, 'x');
    QZ_Exception e(text.c_str());
    // The first 512 bytes of the message buffer are all 'x', so the 600-character text was cut to
    // the buffer's size.
    EXPECT_EQ(std::string(e.message, sizeof e.message), std::string(512, 'x'));
}

TEST(DriveObjects, MessageCallbackFallsBackToSilentSink)
{
    QZ_SATA sata("/dev/sg0");
    // Even with no callback set, ActiveMessageCallback returns a callable that does nothing; after
    // SetMessageCallback, it returns the one set.
    QZ_MessageCallback silent = sata.ActiveMessageCallback();
    ASSERT_TRUE(silent);
    silent("what", "detail");  // ignored

    std::string seen;
    sata.SetMessageCallback([&](const std::string& what, const std::string& detail) { seen = what + "|" + detail; });
    sata.ActiveMessageCallback()("GDL", "(0x00100001:...)");
    EXPECT_EQ(seen, "GDL|(0x00100001:...)");
}

// Holds what distinguishes one SCT builder: a member pointer to it (taking the record pointer, a
// label and a bool), plus the feature, log address (lbaLow) and flags it must set.
struct BuilderCase {
    const char* name;
    void (QZ_SATA::*build)(AtaCommand**, const char*, bool);
    uint8_t feature;
    uint8_t log;
    int32_t flags;
};

void PrintTo(const BuilderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SctBuilders : public testing::TestWithParam<BuilderCase> {};

TEST_P(SctBuilders, SetUpSmartLogCommand)
{
    const BuilderCase& c = GetParam();
    QZ_SATA sata("/dev/sg0");
    AtaCommand* raw = nullptr;
    (sata.*c.build)(&raw, "Label", true);
    std::unique_ptr<AtaCommand> record(raw);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(record->feature, c.feature);
    EXPECT_EQ(record->sectorCount, 1);
    EXPECT_EQ(record->lbaLow, c.log);
    // 4Fh and C2h in lbaMid and lbaHigh, with command B0h, form the standard ATA SMART command. It
    // transfers one 512-byte sector, with data pointing at the record's own sector buffer.
    EXPECT_EQ(record->lbaMid, 0x4F);
    EXPECT_EQ(record->lbaHigh, 0xC2);
    EXPECT_EQ(record->command, 0xB0);
    EXPECT_EQ(record->flags, c.flags);
    EXPECT_EQ(record->protocol, 3);
    EXPECT_EQ(record->method, 1);
    EXPECT_EQ(record->timeoutMs, 5000);
    EXPECT_EQ(record->length, 512u);
    EXPECT_EQ(record->data, record->sector);
    EXPECT_STREQ(record->name, "Label");
    EXPECT_EQ(record->device + record->featureExt + record->sectorCountExt + record->lbaLowExt + record->lbaMidExt +
                  record->lbaHighExt,
              0);
}

TEST_P(SctBuilders, ReuseLeavesNothingOfThePreviousCommand)
{
    const BuilderCase& c = GetParam();
    QZ_SATA sata("/dev/sg0");
    auto record = std::make_unique<AtaCommand>();
    uint8_t callerBuffer[1024];
    // Filling the record with 0xAB and pointing data elsewhere shows the builder resets each
    // checked field instead of relying on a fresh allocation.
    memset(record.get(), 0xAB, sizeof(AtaCommand));
    record->data = callerBuffer;
    AtaCommand* raw = record.get();
    (sata.*c.build)(&raw, "Again", false);
    EXPECT_EQ(raw, record.get()) << "the record is reused, not replaced";
    EXPECT_EQ(record->data, record->sector);
    EXPECT_EQ(record->osError, 0);
    EXPECT_STREQ(record->errorText, "");
    EXPECT_STREQ(record->name, "Again");
    EXPECT_EQ(record->lbaLowExt, 0);
    EXPECT_EQ(record->device, 0);
    const uint8_t zero[512] = {};
    EXPECT_EQ(memcmp(record->sector, zero, sizeof zero), 0);
}

// The four builders differ only in feature (D5h read log vs D6h write log), log address (E0h vs
// E1h) and flags (4 vs 8).
INSTANTIATE_TEST_SUITE_P(AllFour, SctBuilders,
                         testing::Values(BuilderCase{"StatusRead", &QZ_SATA::Build_SCT_Status_Read, 0xD5, 0xE0, 4},
                                         BuilderCase{"DataRead", &QZ_SATA::Build_SCT_Data_Read, 0xD5, 0xE1, 4},
                                         BuilderCase{"CommandWrite", &QZ_SATA::Build_SCT_Command_Write, 0xD6, 0xE0, 8},
                                         BuilderCase{"DataWrite", &QZ_SATA::Build_SCT_Data_Write, 0xD6, 0xE1, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DriveObjects, LabelsAreCutTo63Characters)
{
    AtaCommand command{};
    std::string label(100, 'L');
    // SetAtaCommandName formats printf-style and keeps at most 63 characters; the builders cut
    // their labels the same way.
    SetAtaCommandName(command, "%s", label.c_str());
    EXPECT_EQ(std::string(command.name), std::string(63, 'L'));

    QZ_SATA sata("/dev/sg0");
    AtaCommand* raw = &command;
    sata.Build_SCT_Status_Read(&raw, label.c_str(), false);
    EXPECT_EQ(std::string(command.name), std::string(63, 'L'));
}
