// Definitions of the front end's process-wide state and the path helper.
#include "board/output.h"
#include "frontend/frontend.h"
#include "platform/tempfile.h"

ProtocolState protocol_state;

TableCacheMemory tb_cache_memory;

void reset_frontend_settings()
{
    protocol_state = ProtocolState{};
}

std::string temp_path(const char* name)
{
    return temp_file_path(name);
}
