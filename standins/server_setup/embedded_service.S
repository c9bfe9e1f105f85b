/* The service program (fbserver.exe), carried in read-only data.
   FBSERVICE_EXE is the quoted path of the built service program; the build
   passes it on the compiler's command line. C symbols carry a leading
   underscore on i686 only. */
#if defined(__i386__)
#define C_SYMBOL(name) _##name
#else
#define C_SYMBOL(name) name
#endif

    .section .rdata,"dr"
    .globl C_SYMBOL(fbservice_exe_begin)
    .globl C_SYMBOL(fbservice_exe_end)
    .balign 16
C_SYMBOL(fbservice_exe_begin):
    .incbin FBSERVICE_EXE
C_SYMBOL(fbservice_exe_end):
