/*
 * Checks three things about secret wiping. WipeSecret zeroes exactly the range it is given. A
 * WipeRecorder sees each range's bytes before they are zeroed and is unregistered when it goes out
 * of scope. WipedBytes starts zeroed and is wiped whole when it leaves scope.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/SecretWipe.h"
#include "TestSupport.h"

using Bytes = std::vector<uint8_t>;

TEST(SecretWipe, ZeroesExactlyTheRegionItIsGiven)
{
    // The 0xA5 fill tells untouched bytes from zeroed ones. Wiping 40 bytes from offset 8 must
    // leave bytes 0..7 and 48..63 as they were.
    Bytes buffer(64, 0xA5);
    WipeSecret(buffer.data() + 8, 40);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), Bytes(8, 0xA5));
    EXPECT_EQ(Bytes(buffer.begin() + 8, buffer.begin() + 48), Bytes(40, 0));
    EXPECT_EQ(Bytes(buffer.begin() + 48, buffer.end()), Bytes(16, 0xA5));
}

TEST(SecretWipe, ObserverSeesEachRegionBeforeItIsZeroedAndIsRemovedAgain)
{
    Bytes buffer(16, 0x3C);
    {
        WipeRecorder recorder;
        WipeSecret(buffer.data(), buffer.size());
        ASSERT_EQ(recorder.wipes.size(), 1u);
        EXPECT_EQ(recorder.wipes[0].address, buffer.data());
        // The recorder keeps a copy of the bytes as they were, so it still shows 0x3C after the
        // buffer itself is zeroed.
        EXPECT_EQ(recorder.wipes[0].bytes, Bytes(16, 0x3C));
        EXPECT_EQ(buffer, Bytes(16, 0)) << "an observer does not stop the wipe";
    }
    // SetWipeObserver hands back the observer that was set. Getting null back shows no recorder is
    // left registered after its scope.
    EXPECT_EQ(SetWipeObserver(nullptr), nullptr) << "the recorder took itself out";
}

TEST(SecretWipe, WipedBytesAreWipedWholeWhenTheyGo)
{
    WipeRecorder recorder;
    const void* address = nullptr;
    {
        WipedBytes<32> secret;
        EXPECT_EQ(Bytes(secret.bytes, secret.bytes + 32), Bytes(32, 0)) << "they start zeroed";
        memset(secret.bytes, 0x5C, sizeof secret.bytes);
        address = secret.bytes;
        // No wipe happens while the object is alive. The single recorded wipe below comes from
        // leaving the scope, with the 0x5C bytes still intact at that moment.
        EXPECT_TRUE(recorder.wipes.empty());
    }
    ASSERT_EQ(recorder.wipes.size(), 1u);
    EXPECT_EQ(recorder.wipes[0].address, address);
    EXPECT_EQ(recorder.wipes[0].bytes, Bytes(32, 0x5C));
}
