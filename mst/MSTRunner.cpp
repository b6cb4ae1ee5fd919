/*
 * Runs a manufacturing self-test on the drive through SCT commands and reports the outcome in
 * QZ_MSTData. ManufacturingSelfTest clears the message and dispatches by command. A results read
 * copies part of the results log into data->log together with its version. Setup-and-start
 * validates and compiles the command string, clears SMART, writes the words to the setup log and
 * sends the start action. Abort and complete send their own actions. Start, abort and complete
 * then call Poll, which rereads the status about once a second for up to ten seconds and lets an
 * evaluator decide when to stop. Every path reports through data->message, and several failures
 * also set data->error.
 */
#include "mst/MSTRunner.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/OptionKeywords.h"
#include "Common/Utility/SystemClock.h"
#include "drive/SctProtocol.h"
#include "mst/MSTFeatureSwitches.h"
#include "mst/MSTNameTables.h"
#include "mst/MSTValidation.h"
#include "mst/MSTWordStream.h"

namespace {

using Tarvomeld::CommandLine::CommandArguments;

// The setup log receives the compiled words. The results log's first sector is also the status.
// Either address goes into the command's lbaLow.
constexpr uint8_t MST_LOG_SETUP = 0xF8;
constexpr uint8_t MST_LOG_RESULTS = 0xF9;
// Action codes sent through the SCT command write. The start action's function is 1 for start now
// and 0 for QZ_MST_START_AT_POWER_CYCLE.
constexpr uint16_t SCT_ACTION_MST_START = 0xC035;
constexpr uint16_t SCT_ACTION_MST_ABORT = 0xC036;
constexpr uint16_t SCT_ACTION_MST_COMPLETE = 0xC037;

// Fields of the results log that the runner reads itself.
constexpr size_t LOG_VERSION_OFFSET = 8;
// Versions 3 to 5 split the 32-bit status at byte 16 into a 16-bit state and a 16-bit result at
// byte 18.
constexpr size_t LOG_STATUS_OFFSET = 16;
constexpr size_t LOG_RESULT_OFFSET = 18;

// Status polls read 4 sectors and keep their first 1536 bytes from byte 8.
constexpr uint32_t POLL_SECTORS = 4;
constexpr size_t POLL_KEPT_BYTES = 1536;
// Poll keeps reading until this many seconds have passed by the clock, pausing one second between
// reads.
constexpr double POLL_SECONDS = 10.0;

// How much of the results log each version keeps (through its last event).
constexpr size_t RESULTS_KEPT_V3 = 1536;
constexpr size_t RESULTS_KEPT_V4 = 1944;
constexpr size_t RESULTS_KEPT_V5 = 2964;
// These checks keep the memcpy calls in Poll and ReadResults inside their buffers. The kept bytes
// from MST_LOG_KEPT_FROM must fit the sectors read, and the largest kept size must fit
// QZ_MST_LOG_SIZE. Version 3 keeps the same size as a poll, so the first check covers it.
static_assert(MST_LOG_KEPT_FROM + POLL_KEPT_BYTES <= POLL_SECTORS * ATA_SECTOR_SIZE);
static_assert(MST_LOG_KEPT_FROM + RESULTS_KEPT_V4 <= 4 * ATA_SECTOR_SIZE);
static_assert(MST_LOG_KEPT_FROM + RESULTS_KEPT_V5 <= 6 * ATA_SECTOR_SIZE);
static_assert(RESULTS_KEPT_V5 <= QZ_MST_LOG_SIZE);

constexpr const char* STATUS_LABEL = "Manufacturing Self Test, Request: QZ_MST_STATUS";
constexpr const char* SETUP_LABEL = "ManufacturingSelfTest, Request: QZ_MST_SETUP";
constexpr const char* START_LABEL = "ManufacturingSelfTest, Request: QZ_MST_START";
constexpr const char* ABORT_LABEL = "Manufacturing Self Test, Request: QZ_MST_ABORT";
constexpr const char* COMPLETE_LABEL = "Manufacturing Self Test, Request: QZ_MST_COMPLETE";
constexpr const char* STATUS_REQUEST_LABEL = "MST::StatusRequest";

// CANNOT_PERFORM prefixes results-read failures and the complete poll. CAN_NOT_PERFORM prefixes
// the Clear SMART, setup, start and complete actions. The wide form prefixes the start poll and
// the abort.
constexpr const char* CANNOT_PERFORM = "Manufacturing Self Test: Cannot perform the requested task: ";
constexpr const char* CAN_NOT_PERFORM = "Manufacturing Self Test: Can not perform the requested task: ";
constexpr const char* CAN_NOT_PERFORM_WIDE = "Manufacturing Self Test:  Can not perform the requested task: ";

// Replaces the outcome text (cut to its field).
void SetMessage(QZ_MSTData* data, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf cuts the text at the field and still terminates it, so the message is a string after
// this.
void SetMessage(QZ_MSTData* data, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(data->message, sizeof data->message, format, arguments);
    va_end(arguments);
}

// Adds text behind the outcome text (cut to its field).
void AppendMessage(QZ_MSTData* data, const std::string& text)
{
    // strnlen stops at size-1, so even an unterminated field leaves one byte. A full field gives
    // snprintf a size of 1, and only the terminator is written.
    const size_t length = strnlen(data->message, sizeof data->message - 1);
    snprintf(data->message + length, sizeof data->message - length, "%s", text.c_str());
}

void DebugPrint(const char* text)
{
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        fputs(text, stdout);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A self-test log command, built as the SCT log command of its direction and
// taken to the self-test log. With a buffer it moves sectors of it; without,
// the command's own sector.
std::unique_ptr<AtaCommand> LogCommand(QZ_SATA& drive, bool write, const char* label, uint8_t log,
                                       uint32_t sectors = 1, uint8_t* buffer = nullptr)
{
    // The builder hands back a raw pointer, and the unique_ptr takes ownership so every return
    // frees the command.
    AtaCommand* raw = nullptr;
    if (write)
        drive.Build_SCT_Data_Write(&raw, label, true);
    else
        drive.Build_SCT_Status_Read(&raw, label, true);
    std::unique_ptr<AtaCommand> command(raw);
    command->lbaLow = log;
    if (buffer) {
        // sectorCount is 8 bits, so the count must stay below 256. length and data must describe
        // the same buffer, and that buffer must outlive the send.
        command->sectorCount = static_cast<uint8_t>(sectors);
        command->length = sectors * ATA_SECTOR_SIZE;
        command->data = buffer;
    }
    return command;
}

// Writes a self-test action to the SCT command log; no status wait follows.
uint32_t SendAction(QZ_SATA& drive, const char* label, uint16_t action, uint16_t function, std::string& errorText)
{
    AtaCommand* raw = nullptr;
    drive.Build_SCT_Command_Write(&raw, label, true);
    std::unique_ptr<AtaCommand> command(raw);
    // The action code and function go into the command's data block before it is sent.
    SetSctCommandCodes(command->data, action, function);
    const uint32_t result = drive.Send_ATA_Command(command.get());
    // errorText is written only on failure; on success the caller's string is left as it was.
    if (result != 0)
        errorText = command->errorText;
    return result;
}

// What a status sector (the first of log F9h) says.
struct StatusWords {
    uint32_t version = 0;
    uint32_t word = 0;    // the 32-bit value at byte 16
    uint32_t state = 0;   // versions 3-5: the 16-bit state; others: the word
    uint32_t result = 0;  // versions 3-5: the 16-bit result; others: 0
};

StatusWords DecodeStatus(const uint8_t* sector)
{
    StatusWords status;
    // The version is the 32-bit little-endian value at byte 8.
    status.version = ReadLittleEndian32(sector + LOG_VERSION_OFFSET, 4);
    status.word = ReadLittleEndian32(sector + LOG_STATUS_OFFSET, 4);
    // Example: bytes 16-19 of 03 00 01 00 give the word 0x00010003. For versions 3 to 5 that is
    // state 3 and result 1. Any other version gets state 0x00010003 and result 0.
    if (status.version >= 3 && status.version <= 5) {
        status.state = ReadLittleEndian32(sector + LOG_STATUS_OFFSET, 2);
        status.result = ReadLittleEndian32(sector + LOG_RESULT_OFFSET, 2);
    } else {
        status.state = status.word;
    }
    return status;
}

// One status read of one sector into sector.
uint32_t ReadStatusSector(QZ_SATA& drive, const char* label, uint8_t* sector, std::string* errorText)
{
    // A one-sector read with no buffer; the data comes back in the command's own sector.
    auto command = LogCommand(drive, false, label, MST_LOG_RESULTS);
    const uint32_t result = drive.Send_ATA_Command(command.get());
    if (result != 0 && errorText)
        *errorText = command->errorText;
    // The sector is copied even after a failed read; callers check the returned code before using
    // it.
    memcpy(sector, command->sector, ATA_SECTOR_SIZE);
    return result;
}

void PrintStatusQueryFailure(uint32_t code)
{
    if (DebugEnabled(DEBUG_COMMAND_TRACE))
        printf("Status Query Failed: %x %d", code, static_cast<int32_t>(code));
}

// How a poll ended: evaluate's result code, a failed read's code, or ran out.
struct PollEnd {
    bool ended = false;
    uint32_t code = 0;
};

// Reads the status (4 sectors of log F9h) about once a second for up to ten
// seconds. Each read is kept in data->log and handed to evaluate, which ends
// the poll with a result code or returns nothing to poll on. A failed read
// ends the poll with its code in error and the message failurePrefix, its
// error text and failureSuffix. buffer holds the last read.
PollEnd Poll(QZ_SATA& drive, QZ_MSTData* data, std::vector<uint8_t>& buffer, const char* failurePrefix,
             const char* failureSuffix, const std::function<std::optional<uint32_t>(const StatusWords&)>& evaluate)
{
    // time_t gives whole seconds, so the ten-second limit is measured only to the second.
    SystemClock& clock = CurrentClock();
    const time_t start = clock.now();
    double elapsed = 0;
    // The caller's buffer is sized here. On return it holds the last read, whether the poll ended
    // or ran out.
    buffer.assign(POLL_SECTORS * ATA_SECTOR_SIZE, 0);
    do {
        // Zeroed every round, so bytes a read leaves untouched do not carry over from the round
        // before.
        std::fill(buffer.begin(), buffer.end(), 0);
        // The label is cut to its field when the command is built.
        char label[128];
        // %f puts the elapsed seconds in the label, e.g. "Time: 3.000000".
        snprintf(label, sizeof label, "%s   Time: %f", STATUS_LABEL, elapsed);
        auto command = LogCommand(drive, false, label, MST_LOG_RESULTS, POLL_SECTORS, buffer.data());
        const uint32_t result = drive.Send_ATA_Command(command.get());
        if (result != 0) {
            data->error = result;
            SetMessage(data, "%s%s%s", failurePrefix, command->errorText, failureSuffix);
            return {true, result};
        }
        // data->log is updated after every successful read, so after a timeout it holds the last
        // status seen.
        memcpy(data->log, buffer.data() + MST_LOG_KEPT_FROM, POLL_KEPT_BYTES);
        // evaluate sees the words of the first sector. Any returned code, 0 included, ends the
        // poll.
        if (std::optional<uint32_t> code = evaluate(DecodeStatus(buffer.data())))
            return {true, *code};
        // elapsed is taken before the sleep, so a read near the ten-second mark is the last one,
        // about eleven reads in all.
        elapsed = difftime(clock.now(), start);
        SleepMilliseconds(1000);
    } while (elapsed < POLL_SECONDS);
    // ended stays false to signal a timeout. data->message keeps whatever the last evaluate wrote.
    return {};
}

uint32_t ReadResults(QZ_SATA& drive, QZ_MSTData* data)
{
    // Sets data->error and the message and returns the code, so each failure is a single return.
    auto failed = [&](uint32_t code, const char* errorText) {
        data->error = code;
        SetMessage(data, "%s%s", CANNOT_PERFORM, errorText);
        return code;
    };
    auto status = LogCommand(drive, false, STATUS_LABEL, MST_LOG_RESULTS);
    uint32_t result = drive.Send_ATA_Command(status.get());
    if (result != 0)
        return failed(result, status->errorText);
    // The version decides how many sectors the full read takes and how much of it is kept.
    const uint32_t version = ReadLittleEndian32(status->sector + LOG_VERSION_OFFSET, 4);

    // The log is read twice; the second read counts.
    std::vector<uint8_t> buffer((version == 5 ? 6 : 4) * ATA_SECTOR_SIZE, 0);
    // The buffer was sized from the version: 6 sectors for version 5, 4 for any other.
    auto read = LogCommand(drive, false, STATUS_LABEL, MST_LOG_RESULTS, buffer.size() / ATA_SECTOR_SIZE,
                           buffer.data());
    result = drive.Send_ATA_Command(read.get());
    if (result != 0)
        return failed(result, read->errorText);
    // The buffer is zeroed between the reads, so only bytes from the second read remain.
    std::fill(buffer.begin(), buffer.end(), 0);
    result = drive.Send_ATA_Command(read.get());
    if (result != 0)
        return failed(result, read->errorText);

    size_t kept = 0;
    // Versions up to 3 keep 1536 bytes, version 4 keeps 1944 and version 5 keeps 2964. Above 5
    // nothing is copied, so data->log keeps its earlier contents, yet logVersion is still set.
    if (version <= 3)
        kept = RESULTS_KEPT_V3;
    else if (version == 4)
        kept = RESULTS_KEPT_V4;
    else if (version == 5)
        kept = RESULTS_KEPT_V5;
    memcpy(data->log, buffer.data() + MST_LOG_KEPT_FROM, kept);
    data->logVersion = version;
    return 0;
}

// Checks the command string (its report goes to message, or to standard
// output without one). True to go on with the setup.
bool ValidateCommandString(const std::string& commandString, QZ_MSTData* data, const CommandArguments& arguments,
                           const QZ_MSTMessage& message)
{
    try {
        std::vector<std::string> lines;
        // Each report line goes to the callback or to standard output, whether or not validation
        // passed.
        const bool passed = validateMSTCommandString(commandString, lines);
        for (const std::string& line : lines) {
            if (message)
                message(line);
            else
                printf("%s\n", line.c_str());
        }
        if (!passed) {
            printf("Warning:  MST parameter validation did not pass.\n");
            // A failed validation stops the setup unless the IgnoreValidation option was given;
            // with it, the code only warns.
            if (!arguments.exists(OptionKeywords::IgnoreValidation)) {
                SetMessage(data, "The command line argument -IGNORE_VALIDATION can be used to continue execution "
                                 "after a parameter validation failure");
                return false;
            }
        }
    } catch (...) {
        // If the validator throws, a note is printed and the setup still goes on.
        printf("Internal Error: MST parameter validation failed.");
        printf("Note: The MST operation will continue as requested");
    }
    return true;
}

// The start poll: Activated or Running starts the test (result 0); every
// other status is a fatal text that stands while the poll goes on.
std::optional<uint32_t> EvaluateStart(QZ_MSTData* data, const StatusWords& status)
{
    // Indexed by state. States past the end of the table fall to the hex form of the whole status
    // word.
    static const char* const fatal[] = {
        "QZ_MST_STATUS_IDLE",
        nullptr,
        nullptr,
        "QZ_MST_STATUS_COMPLETED. Please issue a GET_DETAILED_STATUS command to clear the previous MST results.",
        "QZ_MST_STATUS_ABORTED.",
        "QZ_MST_STATUS_INVALID_INPUT. Please check the input parameters.",
        "QZ_MST_STATUS_CYCLE_TIMED_OUT. Please issue a GET_DETAILED_STATUS command to clear the previous MST "
        "results.",
        "QZ_MST_STATUS_LOG_READ_FAILED.",
    };
    static const char* const prefix =
        "Manufacturing Self Test: FATAL_ERROR: MST did not return 'STATUS_ACTIVATED' status after receiving the "
        "request. Status = ";
    // Returning 0 ends the poll as a successful start. nullopt keeps polling with the fatal text
    // in place, so on a timeout that text stays as the message.
    switch (status.state) {
    case STATUS_ACTIVATED:
        SetMessage(data, "Device returned 'Activated' status");
        return 0;
    case QZ_MST_STATUS_RUNNING:
        SetMessage(data, "Device returned 'Running' status");
        return 0;
    default:
        // For example, a word of 0x0000000A lies past the eight entries and prints as "0x0A".
        if (status.state < std::size(fatal))
            SetMessage(data, "%s%s", prefix, fatal[status.state]);
        else
            SetMessage(data, "%s0x%02X", prefix, status.word);
        return std::nullopt;
    }
}

uint32_t SetupAndStart(QZ_SATA& drive, uint32_t command, QZ_MSTData* data, const CommandArguments& arguments,
                       const QZ_MSTMessage& message)
{
    // The caller's field may lack its terminator.
    const std::string commandString(data->commandString, strnlen(data->commandString, sizeof data->commandString));
    // Validation runs on the bounded copy before anything is compiled or sent.
    if (!ValidateCommandString(commandString, data, arguments, message))
        return QZ_SATA_MST_INVALID_PARAMETER_ERROR;

    unsigned int* words = nullptr;
    unsigned int wordCount = 0;
    uint32_t result = QZ_CompileMSTCommandString(commandString.c_str(), &words, &wordCount);
    if (result != 0) {
        data->error = result;
        SetMessage(data, "Manufacturing Self Test: FATAL_ERROR: The supplied command string appears to be invalid.");
        return result;
    }
    // The words are stored in data before the size check, so they are set even when the count is
    // then rejected.
    data->words = words;
    data->wordCount = wordCount;

    // The whole stream travels in the one setup sector.
    if (wordCount > QZ_MST_MAX_WORDS) {
        data->error = QZ_SATA_MST_INVALID_NUM_PARMS_ERROR;
        SetMessage(data,
                   "Manufacturing Self Test: FATAL_ERROR: The supplied command string compiles to %u words; at "
                   "most %u fit the setup sector.",
                   wordCount, QZ_MST_MAX_WORDS);
        return QZ_SATA_MST_INVALID_NUM_PARMS_ERROR;
    }

    if (DebugEnabled(DEBUG_COMMAND_TRACE)) {
        printf("\n\nParameter breakdown:\n");
        for (const std::string& line : describeMSTWordStream(std::vector<unsigned int>(words, words + wordCount)))
            printf("%s\n", line.c_str());
        printf("\n");
        fflush(stdout);
        printf("Clear SMART...");
    }
    result = drive.ClearSMART();
    if (result != 0) {
        SetMessage(data, "%s%s", CAN_NOT_PERFORM, "Clear SMART");
        return result;
    }

    DebugPrint("Configure MST...");
    auto setup = LogCommand(drive, true, SETUP_LABEL, MST_LOG_SETUP);
    // Each word is written little-endian at offset 4×i, so 0x11223344 gives the bytes 44 33 22 11.
    for (uint32_t i = 0; i < wordCount; ++i)
        for (size_t b = 0; b < 4; ++b)
            setup->sector[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    result = drive.Send_ATA_Command(setup.get());
    if (result != 0) {
        SetMessage(data, "%s%s", CAN_NOT_PERFORM, setup->errorText);
        return result;
    }

    DebugPrint("Start MST...");
    std::string errorText;
    result = SendAction(drive, START_LABEL, SCT_ACTION_MST_START, command == QZ_MST_START_NOW ? 1 : 0, errorText);
    if (result != 0) {
        data->error = result;
        SetMessage(data, "%s%s", CAN_NOT_PERFORM, errorText.c_str());
        return result;
    }

    DebugPrint("Check MST State...");
    std::vector<uint8_t> buffer;
    // The start poll ends on Activated or Running (code 0) or on a failed read (its code); any
    // other state keeps polling.
    const PollEnd end = Poll(drive, data, buffer, CAN_NOT_PERFORM_WIDE, " since could not get the current status.",
                             [data](const StatusWords& status) { return EvaluateStart(data, status); });
    // On a timeout error is cleared and the fatal text from the last status stays as the message.
    if (!end.ended) {
        data->error = 0;
        return QZ_MST_START_TIMEOUT;
    }
    if (end.code != 0)
        return end.code;

    SleepMilliseconds(1000);
    // AppendMessage adds to the "Activated" or "Running" text that EvaluateStart set, so the
    // outcome reads as two lines.
    if (command == QZ_MST_START_AT_POWER_CYCLE) {
        DebugPrint("Standby Immediate...");
        drive.StandbyNow();
        AppendMessage(data, "\n" + std::string(28, ' ') + "You may now power cycle the drive to start MST...");
    } else {
        AppendMessage(data, "\nMST has started.");
    }
    return 0;
}

// The callback, or standard output when there is none.
void Say(const QZ_MSTMessage& message, const std::string& text)
{
    if (message)
        message(text);
    else
        printf("%s\n", text.c_str());
}

uint32_t Abort(QZ_SATA& drive, QZ_MSTData* data, const QZ_MSTMessage& message)
{
    uint32_t state = 0, testResult = 0;
    // The preliminary state read blocks the abort only when it succeeds. If it fails, the failure
    // is traced and the abort is sent anyway.
    uint32_t result = MST::StatusRequest(&drive, &state, &testResult);
    if (result != 0) {
        PrintStatusQueryFailure(result);
    } else {
        const std::string name = Quoted(getMSTStateName(state));
        Say(message, "Manufacturing Self Test: ABORT requested from drive state " + name);
        // From any state other than Activated or Running, the abort action is not sent.
        if (state != STATUS_ACTIVATED && state != QZ_MST_STATUS_RUNNING) {
            SetMessage(data, "Manufacturing Self Test: Can not abort from state %s", name.c_str());
            return QZ_COMMAND_FAILURE;
        }
    }

    std::string errorText;
    result = SendAction(drive, ABORT_LABEL, SCT_ACTION_MST_ABORT, 0, errorText);
    if (result != 0) {
        data->error = result;
        SetMessage(data, "%s%s", CAN_NOT_PERFORM_WIDE, errorText.c_str());
        return result;
    }

    // Only the older aborted status (4) ends the poll early; in versions 3 to
    // 5 that word holds the state and the result together.
    std::vector<uint8_t> buffer;
    const PollEnd end = Poll(drive, data, buffer, CAN_NOT_PERFORM_WIDE, "",
                             [](const StatusWords& status) -> std::optional<uint32_t> {
                                 if (status.word == QZ_MST_STATUS_ABORTED)
                                     return 0;
                                 return std::nullopt;
                             });
    // A failed status read during the poll ends the abort with its code.
    if (end.ended && end.code != 0)
        return end.code;
    if (end.ended)
        SleepMilliseconds(1000);

    // buffer still holds the last read whether or not the poll ended: the aborted status, or the
    // last status before the timeout.
    const uint32_t last = DecodeStatus(buffer.data()).state;
    printf("Test state after abort: %s\n", getMSTStateName(last).c_str());
    // The abort succeeds if the aborted word was seen, or if the poll ran out with the state
    // reading Completed. Anything else is reported as a failed abort.
    if (end.ended || last == QZ_MST_STATUS_COMPLETED)
        return 0;
    data->error = 0;
    Say(message, "Manufacturing Self Test: Unable to abort operation");
    return QZ_SATA_MST_INVALID_COMMAND_ERROR;
}

// The complete poll: Idle or Activated ends it at once; "Waiting for
// COMPLETE" asks the state once more and expects Not Activated; Running and
// the failed states are fatal texts that stand while the poll goes on.
std::optional<uint32_t> EvaluateComplete(QZ_SATA& drive, QZ_MSTData* data, const QZ_MSTMessage& message,
                                         const StatusWords& status)
{
    static const char* const prefix =
        "Manufacturing Self Test: FATAL_ERROR: MST did not return 'QZ_MST_STATUS_COMPLETED' status after receiving "
        "the request. Status = ";
    // A returned code ends the poll, 0 as done and nonzero as failed. nullopt leaves the fatal
    // text in place and keeps polling.
    switch (status.state) {
    case QZ_MST_STATUS_IDLE:
        SetMessage(data, "Device returned 'Idle' status.");
        // Idle and Activated end the poll after a one-second pause.
        SleepMilliseconds(1000);
        return 0;
    case STATUS_ACTIVATED:
        SetMessage(data, "Device returned 'Activated' status.");
        SleepMilliseconds(1000);
        return 0;
    case QZ_MST_STATUS_RUNNING:
        SetMessage(data, "%s%s", prefix,
                   "QZ_MST_STATUS_RUNNING. Please wait until current MST operation completes or issue an ABORT "
                   "command.");
        return std::nullopt;
    case QZ_MST_STATUS_COMPLETED: {
        uint8_t sector[ATA_SECTOR_SIZE];
        std::string errorText;
        // Completed triggers one more single-sector status read, and the state must then read
        // Idle.
        const uint32_t result = ReadStatusSector(drive, STATUS_REQUEST_LABEL, sector, &errorText);
        if (result != 0) {
            // The completion is unconfirmed: report the failed read.
            PrintStatusQueryFailure(result);
            SleepMilliseconds(1000);
            data->error = result;
            SetMessage(data, "%s%s", CANNOT_PERFORM, errorText.c_str());
            return result;
        }
        const uint32_t state = DecodeStatus(sector).state;
        // Any state other than Idle after Completed ends the poll with QZ_COMMAND_FAILURE.
        if (state != QZ_MST_STATUS_IDLE) {
            SetMessage(data, "Error executing command");
            return QZ_COMMAND_FAILURE;
        }
        Say(message, "Device returned 'Completed' in response to COMPLETE request.");
        Say(message, "Device state: " + Quoted(getMSTStateName(state)));
        SleepMilliseconds(1000);
        return 0;
    }
    case QZ_MST_STATUS_ABORTED:
        SetMessage(data, "%s%s", prefix, "QZ_MST_STATUS_ABORTED.");
        return std::nullopt;
    case QZ_MST_STATUS_INVALID_INPUT:
        SetMessage(data, "%s%s", prefix, "QZ_MST_STATUS_INVALID_INPUT. Please check the input parameters.");
        return std::nullopt;
    case QZ_MST_STATUS_CYCLE_TIMED_OUT:
        SetMessage(data, "Manufacturing Self Test: Device returned status 'cycle timed out.'  The self-test aborted "
                         "because the cycle timeout limit was reached.  Please issue a COMPLETE command to clear the "
                         "previous MST results.");
        return std::nullopt;
    case QZ_MST_STATUS_LOG_READ_FAILED:
        SetMessage(data, "%s%s", prefix, "QZ_MST_STATUS_LOG_READ_FAILED.");
        return std::nullopt;
    default:
        // An unknown state prints in hex: the 16-bit state for versions 3 to 5, the whole word
        // otherwise.
        SetMessage(data, "%s0x%02X", prefix, status.state);
        return std::nullopt;
    }
}

uint32_t Complete(QZ_SATA& drive, QZ_MSTData* data, const QZ_MSTMessage& message)
{
    uint32_t state = 0, testResult = 0;
    // Unlike Abort, the preliminary state here only informs; the complete action is sent from any
    // state.
    uint32_t result = MST::StatusRequest(&drive, &state, &testResult);
    if (result != 0)
        PrintStatusQueryFailure(result);
    else
        Say(message, "Manufacturing Self Test: COMPLETE requested from drive state " + Quoted(getMSTStateName(state)));

    std::string errorText;
    result = SendAction(drive, COMPLETE_LABEL, SCT_ACTION_MST_COMPLETE, 0, errorText);
    if (result != 0) {
        data->error = result;
        SetMessage(data, "%s%s", CAN_NOT_PERFORM, errorText.c_str());
        return result;
    }

    std::vector<uint8_t> buffer;
    // When evaluate sees Completed, it sends its own status read from inside the poll.
    const PollEnd end = Poll(drive, data, buffer, CANNOT_PERFORM, "", [&](const StatusWords& status) {
        return EvaluateComplete(drive, data, message, status);
    });
    // A timeout clears error and leaves the last fatal text as the message.
    if (!end.ended) {
        data->error = 0;
        return QZ_SATA_MST_INVALID_COMMAND_ERROR;
    }
    return end.code;
}

}  // namespace

uint32_t MST::StatusRequest(QZ_SATA* drive, uint32_t* state, uint32_t* result)
{
    uint8_t sector[ATA_SECTOR_SIZE];
    // drive must be non-null. state and result are written only when the read succeeds.
    const uint32_t code = ReadStatusSector(*drive, STATUS_REQUEST_LABEL, sector, nullptr);
    if (code != 0)
        return code;
    const StatusWords status = DecodeStatus(sector);
    *state = status.state;
    *result = status.result;
    return 0;
}

uint32_t QZ_SATA::ManufacturingSelfTest(uint32_t command, QZ_MSTData* data, CommandArguments* arguments,
                                        QZ_MSTMessage message)
{
    // A null data is refused before anything is sent to the drive.
    if (!data)
        return QZ_SATA_INVALID_PARM_SPECIFIED_ERROR;
    // Null arguments are replaced by one static empty argument set, so later steps can take a
    // reference.
    static const CommandArguments none;
    const CommandArguments& given = arguments ? *arguments : none;

    // Feature switches from the arguments are applied on every call, before the command runs.
    applyMSTFeatureSwitches(given);
    // The message is cleared for every command, so each path writes its outcome text fresh.
    memset(data->message, 0, sizeof data->message);

    switch (command) {
    case QZ_MST_READ_RESULTS:
    case QZ_MST_READ_RESULTS_ALSO:
        return ReadResults(*this, data);
    case QZ_MST_START_NOW:
    case QZ_MST_START_AT_POWER_CYCLE:
        return SetupAndStart(*this, command, data, given, message);
    case QZ_MST_ABORT:
        return Abort(*this, data, message);
    case QZ_MST_COMPLETE:
        return Complete(*this, data, message);
    default:
        // An unknown command prints only in trace mode and leaves the message empty.
        if (DebugEnabled(DEBUG_COMMAND_TRACE))
            printf("Manufacturing Self Test: An unknown command specified: %d.  \n", static_cast<int32_t>(command));
        return QZ_SATA_MST_INVALID_COMMAND_ERROR;
    }
}
