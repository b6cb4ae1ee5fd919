/*
 * Helpers for an AtaCommand: a printf-style name, zeroing of the whole structure, and a deleter
 * that wipes the command's bytes before freeing it when its wipe flag is set.
 */
#include "drive/AtaCommand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Common/Utility/SecretWipe.h"

void SetAtaCommandName(AtaCommand& command, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(command.name, sizeof command.name, format, args);
    va_end(args);
}

void ClearAtaCommand(AtaCommand& command)
{
    memset(&command, 0, sizeof command);
}

void WipingDelete::operator()(AtaCommand* command) const
{
    if (wipe)
        WipeSecret(command, sizeof *command);
    delete command;
}
