; A made-up command sequence for the stand-in assembler: no reader gives
; these bytes any meaning. Each command here is an opcode word and then its
; argument words, all little-endian, written as two hexadecimal digits a byte.

01 00  20 00            ; command 1 with the argument 32
02 00  ff 7f  00 80     ; command 2 with the arguments 32767 and -32768
00 00                   ; command 0, which ends the sequence
