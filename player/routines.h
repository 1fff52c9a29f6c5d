// The engine's built-in 68000 routines, held as data: the replays a track can
// name in its replay field, and the TRAP #14 handler placed for every track.
//
// Every routine the engine runs has three entries, each a BRA.W: init at +0,
// exit at +4 and play at +8.
//
// Entry points: player_find_routine, xbios_routine and the addresses of the
// low-memory layout that surrounds the routines.
#pragma once

#include <cstdint>

struct ReplayRoutine {
    const char* routine_name;
    const uint8_t* code;       // big-endian 68000 machine code
    uint32_t code_size;        // bytes
};

// Entry offsets from a routine's first byte.
constexpr uint32_t ROUTINE_INIT = 0;
constexpr uint32_t ROUTINE_EXIT = 4;
constexpr uint32_t ROUTINE_PLAY = 8;

// Low memory laid out for every track.
constexpr uint32_t LOWMEM_RTE_ADDRESS = 0x000;      // RTE: every unset vector returns at once
constexpr uint16_t LOWMEM_RTE_OPCODE = 0x4E73;
// The illegal-instruction, line-A and line-F exceptions stack the opcode's
// own address, so that RTE would run the opcode again and again: their
// vectors point to a handler right behind it, in the reset vector's unused
// bytes, that steps over the opcode word and returns, as the system's line-A
// handler returns behind its opcode.
constexpr uint32_t LOWMEM_SKIP_OPCODE_ADDRESS = 0x002;
constexpr uint16_t LOWMEM_SKIP_OPCODE_CODE[] = {0x54AF, 0x0002, 0x4E73};  // addq.l #2,2(sp); rte
constexpr uint32_t LOWMEM_OPCODE_VECTORS[] = {0x010, 0x028, 0x02C};     // illegal, line A, line F
static_assert(LOWMEM_SKIP_OPCODE_ADDRESS + sizeof(LOWMEM_SKIP_OPCODE_CODE) <= 0x008);  // below vector 2
constexpr uint32_t LOWMEM_TRAP14_VECTOR = 0x0B8;    // points to the handler
constexpr uint32_t LOWMEM_SYSTEM_WORD = 0x41A;      // holds 0x0010
constexpr uint16_t LOWMEM_SYSTEM_VALUE = 0x0010;
constexpr uint32_t XBIOS_ADDRESS = 0x600;
constexpr uint32_t XBIOS_HANDLER_SIZE = 308;

// Behind the TRAP #14 handler: the TRAP #1 handler for the GEMDOS memory
// calls (Malloc, Mxalloc, Mfree), and before it the two longs that bound the
// free RAM it hands out from the top down.
constexpr uint32_t LOWMEM_TRAP1_VECTOR = 0x084;
constexpr uint32_t GEMDOS_HEAP_ADDRESS = XBIOS_ADDRESS + XBIOS_HANDLER_SIZE;   // top, floor
constexpr uint32_t GEMDOS_HANDLER_ADDRESS = GEMDOS_HEAP_ADDRESS + 8;
// Top of the free RAM; the 16 KiB above it stay for the stack.
constexpr uint32_t GEMDOS_HEAP_TOP = 0x7C000;

// The cookie jar of tracks that need the STE: its pointer, and the jar behind
// it announcing an STE with YM-2149 and DMA sound (_MCH 0x00010000, _SND 3),
// then the end marker with the jar's number of slots. Other tracks have no
// jar (the pointer stays 0), which music takes for a plain ST.
constexpr uint32_t LOWMEM_COOKIE_POINTER = 0x5A0;
constexpr uint32_t LOWMEM_COOKIE_JAR = 0x5A4;
struct Cookie {
    uint32_t id;
    uint32_t value;
};
constexpr Cookie cookie_jar[] = {
    {0x5F4D4348, 0x00010000},   // "_MCH": STE
    {0x5F534E44, 0x00000003},   // "_SND": YM-2149 and 8-bit DMA sound
    {0x00000000, 4},            // end; four slots
};
static_assert(LOWMEM_COOKIE_JAR + sizeof(cookie_jar) <= XBIOS_ADDRESS);

// The TRAP #14 handler (Supexec, Xbtimer, Kbdvbase, Iorec) and the TRAP #1
// handler behind it, assembled for XBIOS_ADDRESS.
extern const ReplayRoutine xbios_routine;

// The named routine, compared exactly (case matters); null when none matches
// or name is null.
const ReplayRoutine* player_find_routine(const char* name);

// The named routines the engine carries, for listing.
int player_routine_count();
const ReplayRoutine* player_routine_at(int index);
