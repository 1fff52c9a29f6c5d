| Entry wrapper for SNDH music that may be ICE-packed in RAM. Placed ahead of
| the SNDH data, so A0 on init is the data.
|
|   +0 init  if the data starts with "ICE!", unpack it behind the packed file
|            (at A0 + packed length rounded down to even + 16); then enter
|            the music's own init with A0 = the music and D0 unchanged
|   +4 exit  music + 4, or return when init never ran
|   +8 play  music + 8, or return when init never ran
|
| The unpacker reads the packed file backwards from its end and writes the
| output backwards from its end. It trusts the header and the bit stream:
| whatever it does stays inside the 68000's address space. Exit and play
| leave every register as the caller had it. The code is position
| independent.

        .text
        .globl  sndh_ice

        ICE_MAGIC = 0x49434521          | "ICE!"

sndh_ice:
        bra.w   init
        bra.w   exit
        bra.w   play

init:
        cmpi.l  #ICE_MAGIC,(a0)
        bne.s   1f
        movem.l d0-d7/a1-a6,-(sp)
        move.l  4(a0),d0                | packed length, header included
        bclr    #0,d0
        lea     16(a0,d0.l),a1
        bsr.s   ice_unpack
        movea.l a1,a0
        movem.l (sp)+,d0-d7/a1-a6
1:      move.l  a1,-(sp)
        lea     music(pc),a1
        move.l  a0,(a1)
        movea.l (sp)+,a1
        jmp     (a0)

exit:
        move.l  music(pc),-(sp)
        beq.s   no_music
        addq.l  #4,(sp)
        rts                             | into the music's exit entry

play:
        move.l  music(pc),-(sp)
        beq.s   no_music
        addq.l  #8,(sp)
        rts                             | into the music's play entry

no_music:
        addq.l  #4,sp
        rts

| ice_unpack: A0 = packed file, A1 = room for the unpacked length.
| Registers: A5 read position, A6 write position, A4 output start, D7 bit
| buffer (its lowest set bit marks the end of the byte), D3 run or string
| length, D2 bits read, D5 output end, A0 get_bit. A1 is kept; D0-D7, A0 and
| A2-A6 change.
ice_unpack:
        move.l  4(a0),d0
        lea     0(a0,d0.l),a5           | packed end
        move.l  8(a0),d0
        lea     0(a1,d0.l),a6           | output end
        move.l  a6,d5                   | kept for the picture step
        lea     get_bit(pc),a0
        movea.l a1,a4
        move.b  -(a5),d7                | the last byte is the first bit buffer

next_run:
        jsr     (a0)
        bcc.s   no_literals
        moveq   #1,d3
        jsr     (a0)
        bcc.s   copy_literals
        lea     literal_table(pc),a3
1:      move.w  (a3)+,d1
        bsr.w   get_bits
        move.w  (a3)+,d4
        move.w  (a3)+,d3
        cmp.w   d4,d2
        beq.s   1b                      | all ones: the next, longer step
        add.w   d2,d3
copy_literals:
        subq.w  #1,d3
1:      move.b  -(a5),-(a6)
        dbra    d3,1b
no_literals:
        cmpa.l  a4,a6
        bls.s   unpacked

| String length: up to four 1-bits select the row of length_table.
        moveq   #0,d4
1:      jsr     (a0)
        bcc.s   2f
        addq.w  #4,d4
        cmpi.w  #16,d4
        bne.s   1b
2:      lea     length_table(pc),a3
        adda.w  d4,a3
        move.w  (a3)+,d3                | base length
        move.w  (a3)+,d1                | extra bits - 1; negative for none
        bmi.s   3f
        bsr.w   get_bits
        add.w   d2,d3
3:
| String offset: one bit for length 2, up to two 1-bits for the others.
        lea     offset_table_2(pc),a3
        cmpi.w  #2,d3
        beq.s   4f
        lea     offset_table(pc),a3
        jsr     (a0)
        bcc.s   5f
        addq.l  #4,a3
4:      jsr     (a0)
        bcc.s   5f
        addq.l  #4,a3
5:      move.w  (a3)+,d1
        bsr.w   get_bits
        add.w   (a3),d2                 | offset
        cmpi.w  #-1,d2
        bne.s   6f
        cmpi.w  #2,d3
        beq.s   6f
        moveq   #1,d2                   | -1 on a longer string: -(length - 1)
        sub.w   d3,d2
6:      ext.l   d2
        lea     0(a6,d2.l),a2
        adda.w  d3,a2                   | source = write position + length + offset
        subq.w  #1,d3
7:      move.b  -(a2),-(a6)
        dbra    d3,7b
        bra.w   next_run

| Picture step: 8-byte groups from the end of the output, four interleaved
| words turned into four bit planes.
unpacked:
        movea.l d5,a6
        jsr     (a0)
        bcc.s   9f
        move.b  #0x9F,d7
        jsr     (a0)
        moveq   #15,d1
        bsr.w   get_bits
        move.w  d2,d6                   | groups - 1
1:      lea     -8(a6),a2
        cmpa.l  a4,a2
        bcs.s   9f                      | the group would leave the output
        moveq   #3,d5
2:      move.w  -(a6),d4
        moveq   #3,d7
3:      add.w   d4,d4
        addx.w  d0,d0
        add.w   d4,d4
        addx.w  d1,d1
        add.w   d4,d4
        addx.w  d2,d2
        add.w   d4,d4
        addx.w  d3,d3
        dbra    d7,3b
        dbra    d5,2b
        movem.w d0-d3,(a6)
        dbra    d6,1b
9:      rts

| One bit into X and C.
get_bit:
        add.b   d7,d7
        bne.s   1f
        move.b  -(a5),d7
        addx.b  d7,d7
1:      rts

| D1 + 1 bits, most significant first, into D2.
get_bits:
        moveq   #0,d2
1:      add.b   d7,d7
        bne.s   2f
        move.b  -(a5),d7
        addx.b  d7,d7
2:      addx.w  d2,d2
        dbra    d1,1b
        rts

| Literal runs after a 1-bit: bits - 1, the all-ones value that moves on to
| the next row, and the run length for value 0.
|               bits-1  all-ones length
literal_table:
        .word   1,      3,      2
        .word   1,      3,      5
        .word   2,      7,      8
        .word   7,      255,    15
        .word   14,     -1,     270

| String lengths by the number of leading 1-bits.
|               length  extra-1
length_table:
        .word   2,      -1
        .word   3,      -1
        .word   4,      0
        .word   6,      1
        .word   10,     9

| String offsets: bits - 1 and the offset for value 0.
|               bits-1  offset
offset_table_2:
        .word   5,      -1              | bit 0
        .word   8,      63              | bit 1
offset_table:
        .word   7,      31              | 0
        .word   4,      -1              | 10
        .word   11,     287             | 11

        .even
music:
        .long   0

        .org    420                     | the wrapper's fixed size
