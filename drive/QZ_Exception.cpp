/*
 * Zeroes the message, then copies at most 512 bytes of a non-null text.
 */
#include "drive/QZ_Exception.h"

#include <cstring>

QZ_Exception::QZ_Exception(const char* text)
{
    memset(message, 0, sizeof message);
    if (text)
        memcpy(message, text, strnlen(text, sizeof message));
}
