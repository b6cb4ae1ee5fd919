#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "drive/QZ_SATA.h"
#include "mst/CommandArguments.h"

// One self test on one drive: QZ_SATA::ManufacturingSelfTest reads the
// drive's results log (SMART log F9h), sets up (log F8h) and starts a test,
// aborts or completes it (SCT actions C035h, C036h, C037h on log E0h, whose
// SCT status is never waited on: the runner polls log F9h instead).

// The commands of QZ_SATA::ManufacturingSelfTest.
constexpr uint32_t QZ_MST_READ_RESULTS = 4;        // 4 and 5 both read the results log
constexpr uint32_t QZ_MST_READ_RESULTS_ALSO = 5;
constexpr uint32_t QZ_MST_START_NOW = 6;            // set up and start at once
constexpr uint32_t QZ_MST_START_AT_POWER_CYCLE = 0xC035;
constexpr uint32_t QZ_MST_ABORT = 0xC036;
constexpr uint32_t QZ_MST_COMPLETE = 0xC037;

// The result of a start that never reported Activated or Running (it has no
// row in the error table).
constexpr uint32_t QZ_MST_START_TIMEOUT = 0x00100013;

// The single status word of logs older than version 3.
constexpr uint32_t QZ_MST_STATUS_IDLE = 0;
constexpr uint32_t STATUS_ACTIVATED = 1;
constexpr uint32_t QZ_MST_STATUS_RUNNING = 2;
constexpr uint32_t QZ_MST_STATUS_COMPLETED = 3;
constexpr uint32_t QZ_MST_STATUS_ABORTED = 4;
constexpr uint32_t QZ_MST_STATUS_INVALID_INPUT = 5;
constexpr uint32_t QZ_MST_STATUS_CYCLE_TIMED_OUT = 6;
constexpr uint32_t QZ_MST_STATUS_LOG_READ_FAILED = 7;

// The most words the setup sector holds.
constexpr uint32_t QZ_MST_MAX_WORDS = 128;

constexpr size_t QZ_MST_MESSAGE_SIZE = 4096;
constexpr size_t QZ_MST_COMMAND_STRING_SIZE = 1024;
constexpr size_t QZ_MST_LOG_SIZE = 3480;

// What the caller and the runner share across calls. Created, owned and freed
// by the caller. The word array is the caller's too: every setup stores a new
// one over the pointer, so free the previous one (delete[]) before the next
// setup. On x86_64 the pointer takes 8 bytes, which moves the fields after it
// 4 bytes on against the 32-bit layout.
#pragma pack(push, 1)
struct QZ_MSTData {
    uint32_t error;                                 // result code of some failures; 0 on time-outs
    char message[QZ_MST_MESSAGE_SIZE];              // the outcome, emptied by every call
    char commandString[QZ_MST_COMMAND_STRING_SIZE]; // the self-test command string of a setup
    uint32_t* words;                                // the compiled word stream of the last setup
    uint32_t wordCount;
    uint32_t logVersion;                            // format version of the last results log read
    uint8_t log[QZ_MST_LOG_SIZE];                   // the results log from its byte 8
};
#pragma pack(pop)
static_assert(offsetof(QZ_MSTData, message) == 4);
static_assert(offsetof(QZ_MSTData, commandString) == 4100);
static_assert(offsetof(QZ_MSTData, words) == 5124);
static_assert(offsetof(QZ_MSTData, wordCount) == 5124 + sizeof(uint32_t*));
static_assert(sizeof(QZ_MSTData) == 8612 + sizeof(uint32_t*));

namespace MST {

// One read of the self-test status (log F9h, one sector). On success state
// and result are set: for log versions 3 to 5 the 16-bit state and result,
// for the others the 32-bit status and result 0. On failure both stay as
// they were and the transport's code is returned.
uint32_t StatusRequest(QZ_SATA* drive, uint32_t* state, uint32_t* result);

}  // namespace MST
