// Logic handlers that need no specialisation.
#include "cpu/ops_logic.h"

#include "cpu/ops_control.h"

// TAS with mode 7: abs.W and abs.L only; registers 2-7 hold ILLEGAL (0x4AFC).
void op_tas_mode7(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    if (reg0 < 2) op_tas<7>(reg9, reg0, cpu);
    else op_illegal(reg9, reg0, cpu);
}
