#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole regular file into a new array (freed by the caller with
// delete[]) and returns it; the same pointer is stored in *buffer and the byte
// count in *count. The array is the file's size plus 4096 bytes, zeroed: 4096
// zero bytes follow the data, and at least one even when the file grew while it
// was read, so a text file can be used as a zero-terminated string. binary
// selects "rb" over "r".
//
// A file that cannot be opened (or is no regular file) is retried once a second
// with a notice on standard output until more than 60 seconds have passed.
// Returns null with *count 0 for a null path, a file that never opened, an
// empty file, a file too large for a 32-bit count, or a failed allocation.
char* ReadFileToBuffer(const char* path, char** buffer, uint32_t* count, int binary);

// Writes length bytes of data at offset from origin (SEEK_SET, SEEK_CUR or
// SEEK_END) of the regular file at path. mode 1 creates or truncates the file;
// mode -1 updates an existing file in place and creates it only when it does not
// exist; any other mode appends (the offset is then of no effect). A symbolic
// link at the final path component is not followed. New files are created
// owner-only (0600). Up to 4 open attempts are made at once, one after the
// other. Returns 0 on success and 1 when no attempt opens the file or a seek,
// write or close fails (a partial write included).
int WriteBufferToFile(const char* path, const void* data, uint32_t length, long offset, int origin, int mode);

// Creates or replaces the regular file at path with the length bytes of data,
// as WriteBufferToFile does with mode 1, and leaves it owner-only (0600) also
// when it existed before: for files that hold secrets. Returns 0 or 1.
int WriteOwnerOnlyFile(const char* path, const void* data, uint32_t length);

// WriteBufferToFile that leaves the file owner-only (0600) also when it existed
// before: for files that hold secrets and are written in pieces.
int WriteOwnerOnlyBufferToFile(const char* path, const void* data, uint32_t length, long offset, int origin, int mode);

// Reads a whole regular file; throws std::runtime_error "Could not open file: "
// (also for a path that is no regular file) or one of the two seek errors,
// each followed by the path.
std::vector<uint8_t> ReadFileToVector(const std::string& path);

// True when stat() succeeds for path.
bool FileExists(const char* path);

// True when stat() succeeds for path and it is a directory.
bool IsDirectory(const char* path);
