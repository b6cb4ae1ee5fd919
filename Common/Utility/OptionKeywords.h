/*
 * Names, as string_view constants, every option keyword the library's operations accept, and
 * gathers them in All. The first 22 constants and the last one take a value and end with '='; the
 * 35 between them are bare flags. Because a keyword is matched whole, keywords that share a
 * beginning stay apart. Each constant's text is the exact spelling a caller has to pass.
 */
#pragma once

#include <array>
#include <string_view>

// The option strings that the library's operations may be handed, each spelt
// exactly as it is written in an argument list. Options that take a value end
// with '=' and carry the value behind it in the same argument; the others are
// flags. Options match whole and case-sensitively.
namespace OptionKeywords {

// The one keyword with no leading '-'; an argument such as "LOG=<value>" carries its value after
// the '='.
inline constexpr std::string_view Log = "LOG=";
inline constexpr std::string_view DiagnosticsKey = "-DIAGNOSTICS_KEY=";
inline constexpr std::string_view TopologyId = "-TOPOLOGY_ID=";
inline constexpr std::string_view PowerManagement = "-POWER_MANAGEMENT=";
inline constexpr std::string_view WriteProtect = "-WRITE_PROTECT=";
inline constexpr std::string_view FileName = "-FILE_NAME=";
inline constexpr std::string_view Method = "-METHOD=";
// -LOGS and -LOG_ADDRESS= share only "-LOG"; matched whole, neither is taken for the other.
inline constexpr std::string_view LogAddress = "-LOG_ADDRESS=";
inline constexpr std::string_view SectorSize = "-SECTOR_SIZE=";
inline constexpr std::string_view SectorCount = "-SECTOR_COUNT=";
inline constexpr std::string_view DefectsFile = "-DEFECTS_FILE=";
inline constexpr std::string_view SerialNumber = "-SERIAL_NUMBER=";
inline constexpr std::string_view VorneOnOff = "-VORNE_ONOFF=";
inline constexpr std::string_view Pin = "-PIN=";
inline constexpr std::string_view Function = "-FUNCTION=";
inline constexpr std::string_view BlockCount = "-BLOCK_COUNT=";
inline constexpr std::string_view OutputFormat = "-OUTPUT_FORMAT=";
// -MST is a prefix of this keyword and the next; whole matching keeps the flag -MST from being
// seen in "-MST_SCT_REQUEST_TIMEOUT=<value>".
inline constexpr std::string_view MstSctRequestTimeout = "-MST_SCT_REQUEST_TIMEOUT=";
inline constexpr std::string_view MstSctStatusTimeout = "-MST_SCT_STATUS_TIMEOUT=";
inline constexpr std::string_view WaitAfterFormat = "-WAIT_AFTER_FORMAT=";
inline constexpr std::string_view WaitAfterCduWrite = "-WAIT_AFTER_CDU_WRITE=";
inline constexpr std::string_view WaitAfterMicrocode = "-WAIT_AFTER_MICROCODE=";
// First of the 35 flags, which end without '=' and take no value; an argument naming a flag is the
// keyword alone.
inline constexpr std::string_view ValidateOnly = "-VALIDATE_ONLY";
inline constexpr std::string_view IgnoreValidation = "-IGNORE_VALIDATION";
inline constexpr std::string_view Version = "-VERSION";
inline constexpr std::string_view CreateOemPkg = "-CREATE_OEM_PKG";
// A flag, unlike LOG=: it has a leading '-' and no '='.
inline constexpr std::string_view Logs = "-LOGS";
inline constexpr std::string_view ProcessSsd = "-PROCESS_SSD";
inline constexpr std::string_view RescanSgBus = "-RESCAN_SG_BUS";
inline constexpr std::string_view FindQzDrives = "-FIND_QZ_DRIVES";
inline constexpr std::string_view AddSsd = "-ADD_SSD";
inline constexpr std::string_view StandbyNow = "-STANDBY_NOW";
inline constexpr std::string_view FwUpdate = "-FW_UPDATE";
inline constexpr std::string_view Mst = "-MST";
inline constexpr std::string_view DownloadMfb = "-DOWNLOAD_MFB";
// -FLASH_TEST lies inside -NO_FLASH_TEST; the two are told apart only because a keyword must match
// whole.
inline constexpr std::string_view FlashTest = "-FLASH_TEST";
inline constexpr std::string_view SecureErase = "-SECURE_ERASE";
inline constexpr std::string_view ClearSmart = "-CLEAR_SMART";
inline constexpr std::string_view UnbundleLogs = "-UNBUNDLE_LOGS";
inline constexpr std::string_view CheckSetup = "-CHECK_SETUP";
inline constexpr std::string_view ProductizeSsd = "-PRODUCTIZE_SSD";
inline constexpr std::string_view PfLock = "-PFLOCK";
inline constexpr std::string_view FwContainer = "-FW_CONTAINER";
inline constexpr std::string_view DebugOn = "-DEBUG_ON";
inline constexpr std::string_view NoRediscovery = "-NO_REDISCOVERY";
inline constexpr std::string_view LargeDfp = "-LARGE_DFP";
inline constexpr std::string_view LegacyDfp = "-LEGACY_DFP";
inline constexpr std::string_view ReadBlockInformation = "-READ_BLOCK_INFORMATION";
inline constexpr std::string_view NoFlashTest = "-NO_FLASH_TEST";
inline constexpr std::string_view ReadFlashId = "-READ_FLASH_ID";
inline constexpr std::string_view EnforcePm = "-ENFORCE_PM";
// WriteSlog and ReadSlog share the ending "_SLOG"; only the whole text decides which one an
// argument names.
inline constexpr std::string_view WriteSlog = "-WRITE_SLOG";
inline constexpr std::string_view ReadSlog = "-READ_SLOG";
inline constexpr std::string_view AlignVicImages = "-ALIGN_VIC_IMAGES";
inline constexpr std::string_view DisplayCli = "-DISPLAY_CLI";
inline constexpr std::string_view Qzsqa = "-QZSQA";
inline constexpr std::string_view EraseRblocks = "-ERASE_RBLOCKS";
// The one valued keyword placed after the flags; it still comes last in All, whose order follows
// this list.
inline constexpr std::string_view Feature = "-FEATURE=";

// Every keyword, in the order above.
inline constexpr std::array<std::string_view, 58> All = {
    Log, DiagnosticsKey, TopologyId, PowerManagement, WriteProtect, FileName, Method, LogAddress,
    SectorSize, SectorCount, DefectsFile, SerialNumber, VorneOnOff, Pin, Function, BlockCount,
    OutputFormat, MstSctRequestTimeout, MstSctStatusTimeout, WaitAfterFormat, WaitAfterCduWrite,
    WaitAfterMicrocode, ValidateOnly, IgnoreValidation, Version, CreateOemPkg, Logs, ProcessSsd,
    RescanSgBus, FindQzDrives, AddSsd, StandbyNow, FwUpdate, Mst, DownloadMfb, FlashTest, SecureErase,
    ClearSmart, UnbundleLogs, CheckSetup, ProductizeSsd, PfLock, FwContainer, DebugOn, NoRediscovery,
    LargeDfp, LegacyDfp, ReadBlockInformation, NoFlashTest, ReadFlashId, EnforcePm, WriteSlog, ReadSlog,
    AlignVicImages, DisplayCli, Qzsqa, EraseRblocks, Feature,
};

} // namespace OptionKeywords
