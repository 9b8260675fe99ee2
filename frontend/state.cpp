// Definitions of the front end's process-wide state and the path helper.
#include "board/output.h"
#include "frontend/frontend.h"
#include "platform/tempfile.h"

int protocol_version = 0;

char* pending_line = nullptr;
int search_requested = 0;
int force_mode = 0;
int ponder_enabled = 1;
int draw_offered = 0;
int reply_predicted = 0;
int ponder_score = 0;
int ponder_time = 0;
int ponder_reply = 0;
int opponent_clock = 0;
int fritz_mode = 0;
void* tb_cache_buffer = nullptr;
int tb_cache_buffer_bytes = 0;

void reset_frontend_settings()
{
    protocol_version = 0;
    pending_line = nullptr;
    search_requested = 0;
    force_mode = 0;
    ponder_enabled = 1;
    draw_offered = 0;
    reply_predicted = 0;
    ponder_score = 0;
    ponder_time = 0;
    ponder_reply = 0;
    opponent_clock = 0;
    fritz_mode = 0;
}

std::string temp_path(const char* name)
{
    return temp_file_path(name);
}
