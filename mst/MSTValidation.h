#pragma once

#include <string>
#include <vector>

// Checks a self-test command string strictly and appends a readable report to
// lines, one line per entry (lines is never cleared). True when every command
// passed. Problems become report lines and a false result; only allocation and
// the regular-expression library throw.
bool validateMSTCommandString(const std::string& text, std::vector<std::string>& lines);

// The blocks of the four commands with parameters, for a piece whose first
// character is their letter (either case); each returns whether it passed.
bool validateWriteCommand(std::vector<std::string>& lines, const std::string& piece);
bool validatePhyBurnInCommand(std::vector<std::string>& lines, const std::string& piece);
bool validateDelayCommand(std::vector<std::string>& lines, const std::string& piece);
bool validateStressCommand(std::vector<std::string>& lines, const std::string& piece);
