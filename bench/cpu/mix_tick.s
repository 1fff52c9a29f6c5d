| A replay-like tick for the run-loop benchmark, entered with JSR and left
| with RTS like every routine the engine runs. Four voices of signed 8-bit
| samples are stepped in 16.16 fixed point, scaled by their volume and summed
| into a buffer of 256 words; a subroutine then folds the buffer into D0.
|
| Memory: SAMPLES 4 x 256 bytes, VOICES 4 x 12 bytes (position.l, step.l,
| volume.w, pad.w), MIX 256 words. The routine keeps every register but D0.

        .equ    SAMPLES, 0x10000
        .equ    VOICES,  0x11000
        .equ    MIX,     0x12000

        .text
        .globl  _start
_start:
        movem.l d1-d7/a0-a3,-(sp)
        lea     MIX,a1
        move.w  #127,d0
1:      clr.l   (a1)+
        dbra    d0,1b
        lea     VOICES,a3
        lea     SAMPLES,a2
        moveq   #3,d5
2:      move.l  (a3),d2                 | position
        move.l  4(a3),d3                | step
        move.w  8(a3),d4                | volume
        lea     MIX,a1
        move.w  #255,d0
3:      move.l  d2,d1
        swap    d1
        and.w   #255,d1
        move.b  0(a2,d1.w),d7
        ext.w   d7
        muls.w  d4,d7
        asr.w   #6,d7
        add.w   d7,(a1)+
        add.l   d3,d2
        dbra    d0,3b
        move.l  d2,(a3)
        lea     12(a3),a3
        lea     256(a2),a2
        dbra    d5,2b
        bsr.s   fold
        movem.l (sp)+,d1-d7/a0-a3
        rts

| D0 = sum over the mix buffer of each word, rotated in one bit at a time.
fold:
        lea     MIX,a0
        move.w  #255,d1
        moveq   #0,d0
4:      move.w  (a0)+,d2
        ext.l   d2
        add.l   d2,d0
        rol.l   #1,d0
        dbra    d1,4b
        rts
