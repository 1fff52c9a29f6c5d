| TRAP #14 handler standing in for the XBIOS calls that replay code makes.
| Placed at 0x600 with the vector at 0xB8 pointing to it. On entry the
| exception frame is on the stack: SR at 0(sp), the return PC at 2(sp), the
| caller's function number at 6(sp) and its arguments from 8(sp) on.
|
|   0x26 Supexec   call the routine whose address is the long argument
|   0x1F Xbtimer   program an MFP timer: timer, control, data (words), vector
|   0x22 Kbdvbase  D0 = a table of 9 vectors, each pointing to an RTS
|   0x0E Iorec     D0 = a fixed buffer record
|   anything else  returns at once
|
| Every register other than D0 (Kbdvbase, Iorec) is preserved. The code is
| position independent.
|
| Behind the 308 bytes of the TRAP #14 handler follows a TRAP #1 handler for
| the GEMDOS memory calls that replay code makes to get buffers:
|
|   0x48 Malloc, 0x44 Mxalloc  D0 = a block from the top of the free RAM, 0
|                              when it does not fit; size -1 asks for the
|                              number of free bytes
|   0x49 Mfree                 D0 = 0
|   anything else              returns at once
|
| The free RAM lies between the two longs at gemdos_heap, which the engine
| sets for every track: the current top (blocks are taken below it, in
| multiples of 4 bytes) and the floor (the end of the music data).

        .text
        .globl  xbios_handler

        SAVED = 60              | bytes pushed by movem d0-d7/a0-a6
        MFP_VR = 0xFA17         | MFP vector register, absolute short

xbios_handler:
        cmp.w   #0x26,6(sp)
        beq.s   supexec
        cmp.w   #0x1F,6(sp)
        beq.s   xbtimer
        cmp.w   #0x22,6(sp)
        beq.w   kbdvbase
        cmp.w   #0x0E,6(sp)
        beq.w   iorec
        rte

supexec:
        movem.l d0-d7/a0-a6,-(sp)
        movea.l SAVED+8(sp),a0
        jsr     (a0)
        movem.l (sp)+,d0-d7/a0-a6
        rte

| Xbtimer. The timer's row of xbt_table gives its vector offset, its data and
| control registers (absolute short, so 0xFFFFFAxx on the bus), the part of
| the control register that survives (timers C and D share 0xFFFFFA1D), the
| mask of the control value and its shift into place.
xbtimer:
        movem.l d0-d7/a0-a6,-(sp)
        move.w  SAVED+8(sp),d0          | timer 0-3 = A-D
        and.w   #3,d0
        move.w  SAVED+10(sp),d1         | control
        move.w  SAVED+12(sp),d2         | data
        movea.l SAVED+14(sp),a1         | vector
        move.b  MFP_VR.w,d3
        and.w   #0xF0,d3
        lsl.w   #2,d3                   | vector base of the MFP's sixteen vectors
        lea     xbt_table(pc),a0
        mulu.w  #12,d0
        adda.w  d0,a0
        add.w   (a0)+,d3
        movea.w d3,a3                   | vector address, below 0x400
        movea.w (a0)+,a2                | data register
        movea.w (a0)+,a4                | control register
        move.b  (a4),d4
        and.w   (a0)+,d4                | stop the timer: clear its control bits
        move.b  d4,(a4)
        move.b  d2,(a2)
        move.l  a1,(a3)
        and.w   (a0)+,d1
        move.w  (a0)+,d5
        lsl.w   d5,d1
        or.b    d1,d4
        move.b  d4,(a4)
        movem.l (sp)+,d0-d7/a0-a6
        rte

|               vector  data    control kept    mask    shift
xbt_table:
        .word   0x34,   0xFA1F, 0xFA19, 0x00,   0xFF,   0      | timer A
        .word   0x20,   0xFA21, 0xFA1B, 0x00,   0xFF,   0      | timer B
        .word   0x14,   0xFA23, 0xFA1D, 0x0F,   0x0F,   4      | timer C
        .word   0x10,   0xFA25, 0xFA1D, 0xF0,   0x0F,   0      | timer D

kbdvbase:
        move.l  a0,-(sp)
        move.l  a1,-(sp)
        lea     kbd_rts(pc),a1
        lea     kbd_table(pc),a0
        moveq   #8,d0
1:      move.l  a1,(a0)+
        dbra    d0,1b
        lea     kbd_table(pc),a0
        move.l  a0,d0
        movea.l (sp)+,a1
        movea.l (sp)+,a0
        rte

kbd_rts:
        rts

iorec:
        move.l  a0,-(sp)
        lea     io_buffer(pc),a0
        move.l  a0,d0
        lea     io_record(pc),a0
        move.l  d0,(a0)                 | buffer address
        move.l  a0,d0
        movea.l (sp)+,a0
        rte

        .even
kbd_table:
        .space  9*4
|               buffer  size    head    tail    low     high
io_record:
        .long   0
        .word           4,      0,      0,      0,      3
io_buffer:
        .space  4

        .org    308                     | the TRAP #14 handler's fixed size

        .globl  gemdos_heap, gemdos_handler
gemdos_heap:
        .long   0                       | top of the free RAM
        .long   0                       | floor of the free RAM

gemdos_handler:
        cmp.w   #0x48,6(sp)
        beq.s   malloc
        cmp.w   #0x44,6(sp)
        beq.s   malloc
        cmp.w   #0x49,6(sp)
        beq.s   mfree
        rte

mfree:
        moveq   #0,d0
        rte

malloc:
        movem.l d1/a0,-(sp)
        lea     gemdos_heap(pc),a0
        move.l  (a0),d1
        sub.l   4(a0),d1                | free bytes
        move.l  8+8(sp),d0              | size
        bmi.s   2f                      | -1: how much is free
        addq.l  #3,d0
        andi.w  #0xFFFC,d0
        cmp.l   d1,d0
        bhi.s   3f                      | more than is free
        sub.l   d0,(a0)
        move.l  (a0),d0
        bra.s   4f
2:      move.l  d1,d0
        bra.s   4f
3:      moveq   #0,d0
4:      movem.l (sp)+,d1/a0
        rte
