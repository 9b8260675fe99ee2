// The commands that set the clock and the limits of the engine's search.
#pragma once

struct Position;

void command_level(Position* pos, int count, const char* const* tokens);
void command_time(Position* pos, int count, const char* const* tokens);
void command_otim(Position* pos, int count, const char* const* tokens);
void command_sd(Position* pos, int count, const char* const* tokens);
