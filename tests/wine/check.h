// A minimal test harness for the Windows integration tests (GoogleTest is not
// available for the mingw targets): cases register themselves, CHECK records a
// failure with its place and goes on, and main prints "N passed, N failed".
#pragma once

#include <stdio.h>
#include <string.h>

// A registered test case.
struct WineCase {
  const char* name;
  void (*run)();
  WineCase* next;
};

// Adds a case to the list that main runs in order of registration.
void RegisterWineCase(WineCase* c);

// Records a failed check of the running case.
void ReportFailure(const char* file, int line, const char* what);

// Creates an empty scratch folder C:\wine-tests\<name> and returns its path
// (no trailing "\").
const char* ScratchFolder(const char* name);

#define WINE_TEST(name)                                          \
  static void name();                                            \
  static WineCase name##_case = {#name, name, nullptr};          \
  static int name##_registered = (RegisterWineCase(&name##_case), 0); \
  static void name()

#define CHECK(cond)                                               \
  do {                                                            \
    if (!(cond)) ReportFailure(__FILE__, __LINE__, #cond);        \
  } while (0)

#define CHECK_STR_EQ(a, b)                                                     \
  do {                                                                         \
    const char* check_a = (a);                                                 \
    const char* check_b = (b);                                                 \
    if (strcmp(check_a, check_b) != 0) {                                       \
      char check_what[1024];                                                   \
      snprintf(check_what, sizeof(check_what), "%s == %s (\"%s\" vs \"%s\")", #a, #b, \
               check_a, check_b);                                              \
      ReportFailure(__FILE__, __LINE__, check_what);                           \
    }                                                                          \
  } while (0)
