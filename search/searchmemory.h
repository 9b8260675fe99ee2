// Clearing what the search remembers between searches. Above the tables it
// clears, so that none of them reaches back.
#pragma once

struct Position;
// Everything the search remembers from earlier searches: the table, the pawn
// hash, the evaluation cache, the history, the killers and the table's age.
// After it the same search counts the same nodes as in a fresh process.
void clear_search_memory(Position* pos);
