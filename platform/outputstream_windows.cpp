// Standard output stays the C runtime's stream: an interface's pipe is a
// blocking one, where a write waits for room by itself, and there is no
// file-size signal.
#include "platform/outputstream.h"

void open_output_stream() {}
