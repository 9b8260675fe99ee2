// Principal-variation alpha-beta search below the root and the capture-only
// quiescence search at its leaves.
#pragma once

#include <cstdint>

#include "search/searchstate.h"

struct Position;

// How the move made at a ply was extended (ext_flags[ply + 1]).
constexpr int EXT_THREAT = 1;
constexpr int EXT_CHECK = 4;
constexpr int EXT_SINGLE_REPLY = 8;
constexpr int EXT_RECAPTURE = 0x10;
constexpr int EXT_PAWN_SEVENTH = 0x20;

// A new iteration counts its deepest ply afresh.
void clear_sel_depth();

int search(Position* pos, int depth, int ply, int alpha, int beta, int allow_null);
int quiesce(Position* pos, int ply, int alpha, int beta);
// The search of a child node: the full search with a null move allowed
// while a ply of depth is left, else the quiescence search.
int search_or_quiesce(Position* pos, int depth, int ply, int alpha, int beta);
