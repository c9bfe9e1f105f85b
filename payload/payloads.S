// The six payload blocks, each laid out as the installer reads it: 4 bytes
// dimension count (1), 4 bytes length, then the file's bytes and nothing
// after; the uninstaller's block, ours, is made whole by the build
// (tools/deflate_block.py), carried deflated. The assembler copies the files in with .incbin, so embedding costs
// neither compile time nor memory in proportion to the payloads' size.
//
// The build defines one path per payload (PAYLOAD_SERVER_SETUP_FILE, ...);
// the uninstaller is a program of ours, built before the blocks.
// On Windows the blocks go to the read-only data section .rdata, elsewhere
// (host tests) to .rodata. Symbols carry the C prefix of the target, "_" on
// 32-bit Windows and none on 64-bit Windows or ELF.

#define CORVANE_CAT2(a, b) a##b
#define CORVANE_CAT(a, b) CORVANE_CAT2(a, b)
#define CORVANE_SYMBOL(name) CORVANE_CAT(__USER_LABEL_PREFIX__, name)

#ifdef _WIN32
  .section .rdata,"dr"
#else
  .section .rodata,"a"
#endif

.macro corvane_payload symbol, file
  .globl \symbol
  .balign 4
\symbol:
  .long 1
  .long 2f - 1f
1:
  .incbin "\file"
2:
.endm

  corvane_payload CORVANE_SYMBOL(corvane_payload_server_setup), PAYLOAD_SERVER_SETUP_FILE
  corvane_payload CORVANE_SYMBOL(corvane_payload_odbc_driver), PAYLOAD_ODBC_DRIVER_FILE
  corvane_payload CORVANE_SYMBOL(corvane_payload_odbc_script), PAYLOAD_ODBC_SCRIPT_FILE
  corvane_payload CORVANE_SYMBOL(corvane_payload_app_archive), PAYLOAD_APP_ARCHIVE_FILE
  corvane_payload CORVANE_SYMBOL(corvane_payload_grid_control), PAYLOAD_GRID_CONTROL_FILE

  .globl CORVANE_SYMBOL(corvane_payload_uninstaller)
  .balign 4
CORVANE_SYMBOL(corvane_payload_uninstaller):
  .incbin PAYLOAD_UNINSTALLER_BLOCK

#ifndef _WIN32
  .section .note.GNU-stack,"",@progbits
#endif
