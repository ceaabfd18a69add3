// A Windows program receives one command line, not a list of arguments; its
// C runtime splits that line into argv. This builds the line from a list.
#pragma once

#include <string>
#include <vector>

// Joins `words` (UTF-8) into one command line, each word quoted where needed
// so that the Microsoft C runtime's rules split it back into the same words.
// The first word, the program's path, follows the same rules: a path holds
// no quote and never ends in a backslash, so it comes through whole too.
std::string windowsCommandLine(const std::vector<std::string>& words);
