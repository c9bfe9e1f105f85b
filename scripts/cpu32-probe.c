/* Tells whether this machine lets a 64-bit process run 32-bit x86 code, as
 * Wine's WoW64 layer needs: it far-returns into the kernel's 32-bit user code
 * segment (0x23), runs two instructions there and comes back, then asks for a
 * process id through the 32-bit system call gate (int 0x80), which Wine uses
 * to set up the 32-bit thread area. Exit 0: both work; a crash (SIGSEGV) or
 * exit 1: they do not. Build: gcc -O1 -no-pie. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Runs "mov eax, 42; retf" in 32-bit mode; returns what it left in eax. */
static uint32_t run_32bit_code(void) {
  unsigned char* code = mmap((void*)0x100000, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  void* stack = mmap((void*)0x200000, 8192, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (code == MAP_FAILED || stack == MAP_FAILED) return 0;
  static const unsigned char body[] = {0xb8, 42, 0, 0, 0, 0xcb};
  memcpy(code, body, sizeof(body));
  uint32_t result;
  /* The 32-bit retf pops a 4-byte return address and the 64-bit code segment (0x33). */
  __asm__ volatile(
      "mov %%rsp, %%r12\n\t"
      "lea 1f(%%rip), %%rax\n\t"
      "mov $0x201000, %%rsp\n\t"
      "subq $8, %%rsp\n\t"
      "movl %%eax, (%%rsp)\n\t"
      "movl $0x33, 4(%%rsp)\n\t"
      "pushq $0x23\n\t"
      "pushq $0x100000\n\t"
      "lretq\n"
      "1:\n\t"
      "mov %%r12, %%rsp\n\t"
      : "=a"(result)
      :
      : "r12", "memory");
  return result;
}

int main(void) {
  if (run_32bit_code() != 42) return 1;
  long pid;
  __asm__ volatile("int $0x80" : "=a"(pid) : "a"(20L) : "memory"); /* 32-bit getpid */
  if (pid != getpid()) return 1;
  puts("32-bit code runs");
  return 0;
}
