// The temporary folder and the files the engine keeps in it (the test-suite
// runner's result log and unsolved positions).
#pragma once

#include <cstdio>
#include <string>

// name in the user's temporary folder ($TMPDIR or /tmp; %TEMP% on Windows).
std::string temp_file_path(const char* name);
// Opens path in the shared temporary folder for writing, emptied first or
// appended to. Anyone can plant a name there: a symbolic link is never
// followed, a file must be a plain one of ours with no second name, and it
// is emptied only after these checks. A refusal is reported on standard
// error and gives nullptr.
FILE* open_own_temp_file(const char* path, bool append);
// This process's number, which no other running process shares: where the
// engine's unique file names start.
long long process_id();
