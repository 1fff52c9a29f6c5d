// Exception entry and the run loop that
// executes one routine to its return and then serves the interrupts of the
// chip chosen as irq_source.
//
// The CPU counts no cycles: the run loop stamps every chip access of the
// routine with 0 and those of an interrupt handler with its request's cycle.
#include "cpu/cpu.h"

namespace {

constexpr uint32_t INTERRUPT_RETURN_MARKER = 0x12345678;

// Steps until A7 rises to stack_top (at least once) or the budget runs out.
// Returns false when the budget ran out first.
inline bool run_to_stack_top(uint32_t stack_top, uint32_t& budget) {
    uint32_t pc = cpu.pc;
    do {
        if (budget == 0) return false;
        --budget;
        pc = cpu_step_at(pc);
    } while (cpu.a[7] < stack_top);
    return true;
}

}  // namespace

uint32_t cpu_run_max_instructions = CPU_RUN_MAX_INSTRUCTIONS;

void raise_exception(uint32_t vector_addr) {
    push_long(cpu.pc);
    push_word(cpu.sr);
    cpu.sr = (cpu.sr & 0x50FF) | 0x2700;  // T clear, S set, mask 7
    cpu.pc = bus_read_long(vector_addr);
}

int cpu_run_routine(uint32_t cycles) {
    if (!cpu.mem) return CPU_RUN_NO_MEMORY;
    const uint32_t saved_pc = cpu.pc;
    const uint32_t saved_sp = cpu.a[7];
    cpu.a[7] = saved_sp - 4;  // room for the return address the final RTS pops
    for (IoPlugin* p = cpu.plugins; p; p = p->next) p->adjust_cycle(cpu.cycle);
    cpu.cycle = 0;

    const uint32_t bound = cpu_run_max_instructions;
    uint32_t budget = bound;
    bool finished = run_to_stack_top(saved_sp, budget);

    if (finished && cpu.irq_source && ((cpu.sr & SR_IPL_MASK) >> 8) < 6) {
        while (IrqRequest* request = cpu.irq_source->interrupt(cycles)) {
            cpu.cycle = uint32_t(request->cycle);
            cpu.a[7] = saved_sp;
            cpu.pc = INTERRUPT_RETURN_MARKER;
            push_long(INTERRUPT_RETURN_MARKER);
            push_word(cpu.sr);
            cpu.sr = (cpu.sr & 0x70FF) | ((uint32_t(request->level & 7) + 0x20) << 8);
            cpu.pc = bus_read_long(request->vector_addr);
            finished = run_to_stack_top(saved_sp, budget);
            if (!finished) break;
        }
    }

    cpu.a[7] = saved_sp;
    cpu.pc = saved_pc;
    cpu.cycle = cycles;
    cpu_instructions_executed += bound - budget;
    return finished ? CPU_RUN_OK : CPU_RUN_RUNAWAY;
}
