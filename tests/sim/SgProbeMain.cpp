// sgprobe: sends IDENTIFY DEVICE to each node given and prints
// "<node> <result code in hex> <model>" per node; used to test the launcher.
#include <cstdio>
#include <memory>
#include <string>

#include "Common/Utility/AtaStrings.h"
#include "drive/QZ_SATA.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        QZ_SATA sata(argv[i]);
        auto command = std::make_unique<AtaCommand>();
        command->method = ATA_METHOD_PASSTHROUGH12;
        command->command = 0xEC;
        command->sectorCount = 1;
        command->flags = ATA_FLAGS_DATA_IN;
        command->protocol = ATA_PROTOCOL_PIO;
        command->timeoutMs = 5000;
        command->length = ATA_SECTOR_SIZE;
        command->data = command->sector;
        uint32_t result = sata.Send_ATA_Command(command.get());
        char model[41] = {};
        SwapWordBytes(command->sector + 54, 20, model);
        printf("%s %X %s\n", argv[i], result, std::string(model).substr(0, 13).c_str());
    }
    return 0;
}
