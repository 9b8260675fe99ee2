// The process's standard output stream.
#pragma once

// Standard output as the program writes it: a write that finds an
// interface's non-blocking pipe full waits for room for as long as the reader
// lives, and a file at the size limit fails the write as a full disk does.
// Called once at start-up, before the first line.
void open_output_stream();
