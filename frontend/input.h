// Standard input for the whole program: the byte-level line reader
// (frontend/linereader.h) and the input a search serves while it thinks
// (frontend/searchinput.h).
#pragma once

#include "frontend/linereader.h"
#include "frontend/searchinput.h"
