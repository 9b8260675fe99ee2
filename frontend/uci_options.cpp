// The UCI option table, the "option" lines printed from it and "setoption".
#include "frontend/uci_options.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "frontend/config.h"
#include "frontend/enginetables.h"
#include "frontend/frontend.h"
#include "frontend/numbers.h"
#include "search/hashmem.h"
#include "search/levels.h"
#include "search/pawns.h"
#include "search/searchmemory.h"
#include "search/searchstate.h"
#include "search/settings.h"
#include "search/transposition.h"
#include "tablebases/tbprobe.h"

namespace {

// Interfaces spell names and check values their own way ("MultiPv",
// "False"): the protocol has them match without regard to case.
bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A spin value outside the announced range is brought back with a message,
// so that a GUI typo can neither overflow a byte count nor empty a table.
int clamp_option(const UciOption& option, const char* value)
{
    long long given = read_decimal(value);
    long long clamped = clamp_value(given, option.min, option.max);
    if (clamped != given)
        emit_text("%s %lld out of range %d..%d, using %lld\n", option.name, given, option.min,
                  option.max, clamped);
    return int(clamped);
}

bool set_hash(Position*, const UciOption& option, const char* value)
{
    int megabytes = clamp_option(option, value);
    // Interfaces send the size before every game: tables of that size stay
    // as they are, with what they have learnt.
    const bool in_use = megabytes * 1048576 == config_numbers.hash_total_bytes &&
                        transposition_table.hash_table != nullptr &&
                        pawn_hash.pawn_hash_table != nullptr;
    config_numbers.hash_total_bytes = megabytes * 1048576;
    set_hash_sizes(config_numbers.hash_total_bytes);
    if (!in_use)
        alloc_search_tables();
    return true;
}

bool set_multipv(Position*, const UciOption& option, const char* value)
{
    set_multipv_lines(clamp_option(option, value));
    return true;
}

bool set_tb_path(Position*, const UciOption&, const char* value)
{
    // The last path given is the one in use, whatever came before it.
    static char* path_given = nullptr; // the one this option made, if any
    char* path = dup_string(value);
    tb_path = path;
    free_mem(path_given);
    path_given = path;
    load_tablebases(true);
    return true;
}

bool set_tb_cache_size(Position*, const UciOption& option, const char* value)
{
    // Kept for the tables of a path that comes later (GUIs send their
    // options in any order, some alphabetically).
    config_numbers.tb_cache_bytes = clamp_option(option, value) * 1048576;
    if (tablebase_settings.tb_enabled != 0 && tb_max_men != 0)
        size_tb_cache();
    return true;
}

// Everything a search remembers goes, not only the table: the next search
// then counts the nodes of a fresh engine.
bool clear_hash_table(Position* pos, const UciOption&, const char*)
{
    clear_search_memory(pos);
    return true;
}

bool set_own_book(Position*, const UciOption&, const char* value)
{
    // Only the word "false" switches the book off.
    set_book_enabled(same_ignoring_case(value, "false") ? 0 : 1);
    return true;
}

bool set_play_level(Position* pos, const UciOption& option, const char* value)
{
    set_level(pos, clamp_option(option, value));
    return true;
}

// Adapters send "go ponder" only to engines that announce this option; the
// pondering itself follows "go ponder" and "ponderhit" whatever it says.
bool accept_ponder(Position*, const UciOption&, const char* value)
{
    return same_ignoring_case(value, "true") || same_ignoring_case(value, "false");
}

const char* const TYPE_NAMES[] = {"spin", "check", "string", "button"};

std::string joined_words(const char* const* tokens, int from, int to)
{
    std::string text;
    for (int i = from; i < to; i++) {
        if (i > from)
            text += ' ';
        text += tokens[i];
    }
    return text;
}

void ignore_line(int count, const char* const* tokens)
{
    emit_text("Ignored:");
    for (int i = 0; i < count; i++)
        emit_text(" %s", tokens[i]);
    emit_text("\n");
}

const UciOption* find_option(const std::string& name)
{
    for (int i = 0; i < UCI_OPTION_COUNT; i++) {
        const UciOption& option = UCI_OPTIONS[i];
        if (same_ignoring_case(name.c_str(), option.name) ||
            (option.also != nullptr && same_ignoring_case(name.c_str(), option.also)))
            return &option;
    }
    return nullptr;
}

} // namespace

const UciOption UCI_OPTIONS[] = {
    {"Hash", nullptr, UCI_SPIN, "32", 1, 2047, set_hash},
    {"MultiPV", "multipv", UCI_SPIN, "1", 1, 20, set_multipv},
    {"NalimovPath", nullptr, UCI_STRING, "c:\\chess\\tb", 0, 0, set_tb_path},
    {"NalimovCache", nullptr, UCI_SPIN, "1", 1, 128, set_tb_cache_size},
    {"Clear Hash", nullptr, UCI_BUTTON, nullptr, 0, 0, clear_hash_table},
    {"OwnBook", nullptr, UCI_CHECK, "true", 0, 0, set_own_book},
    {"Play level", nullptr, UCI_SPIN, "11", 1, 11, set_play_level},
    {"Ponder", nullptr, UCI_CHECK, "false", 0, 0, accept_ponder},
};
const int UCI_OPTION_COUNT = int(std::size(UCI_OPTIONS));

void print_uci_options()
{
    for (const UciOption& option : UCI_OPTIONS) {
        std::printf("option name %s type %s", option.name, TYPE_NAMES[option.type]);
        if (option.type == UCI_SPIN)
            std::printf(" min %d max %d", option.min, option.max);
        if (option.default_value != nullptr)
            std::printf(" default %s", option.default_value);
        std::printf("\n");
    }
}

void uci_command_setoption(Position* pos, int count, const char* const* tokens)
{
    // The name runs from "name" to "value", the value from "value" to the end
    // of the line.
    int name_at = 1;
    while (name_at < count && std::strcmp(tokens[name_at], "name") != 0)
        name_at++;
    int value_at = name_at + 1;
    while (value_at < count && std::strcmp(tokens[value_at], "value") != 0)
        value_at++;
    const UciOption* option = find_option(joined_words(tokens, name_at + 1, value_at));
    if (option == nullptr) {
        if (count > 2)
            ignore_line(count, tokens);
        return;
    }
    if (option->type == UCI_BUTTON) {
        option->set(pos, *option, nullptr);
        return;
    }
    if (value_at + 1 >= count)
        return; // no value: nothing to set
    // A string keeps all its words, with single blanks between them.
    std::string value = option->type == UCI_STRING ? joined_words(tokens, value_at + 1, count)
                                                   : std::string(tokens[value_at + 1]);
    if (!option->set(pos, *option, value.c_str()))
        ignore_line(count, tokens);
}
