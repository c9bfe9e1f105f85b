// Owned texts in the system ANSI code page (GBK on the target systems) and the
// character-wise scanning rules that every path operation shares.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A zero-terminated byte string that owns its buffer. Never null: an empty
// Text reads as "". Kept deliberately tiny: the product links no std::string.
class Text {
 public:
  Text();
  Text(const char* s);  // NOLINT: implicit so that literals read naturally
  Text(const char* s, size_t length);
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  const char* c_str() const { return data_ ? data_ : ""; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Appends length bytes of s.
  Text& Append(const char* s, size_t length);
  Text& operator+=(const char* s);
  Text& operator+=(const Text& s) { return Append(s.c_str(), s.size()); }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

Text operator+(const Text& a, const char* b);
Text operator+(const Text& a, const Text& b);

// The decimal digits of value, with a leading "-" when it is negative.
Text NumberText(long long value);

// The size bytes at data as pairs of lowercase hexadecimal digits.
Text HexBytes(const void* data, size_t size);

// value as exactly 8 lowercase hexadecimal digits.
Text HexNumber(uint32_t value);

// Reads exactly 8 lowercase hexadecimal digits at *p into *value and moves
// *p past them; false (nothing moved) when there are not 8.
bool ReadHex(const char** p, uint32_t* value);

// Reads the decimal digits at *p into *value and moves *p past them; false
// when there are none or the number does not fit.
bool ReadDecimal(const char** p, uint64_t* value);

// True when c starts a double-byte character: any byte with its high bit set.
inline bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// Returns the start of the character after the one at p (p must not be at the
// terminator). A lead byte directly followed by the terminator is one character.
const char* NextChar(const char* p);

// True when a and b are the same text but for the case of ASCII letters, as
// Windows compares file names and registry keys. A double-byte character is
// compared as its two bytes are: a second byte in the range of ASCII letters
// is no letter.
bool SameTextIgnoringCase(const char* a, const char* b);

// Byte offset of the last ch that stands as a character of its own (never the
// second byte of a double-byte character), or -1 when there is none.
long FindLastChar(const char* s, char ch);

// The name after the last "\" of path (all of it when it has none).
const char* FileNameOf(const char* path);

// Walks the segments of a path: the pieces between "\" separators, found by
// character. The first segment exists even when empty ("\x" gives "" and "x"),
// two separators in a row give an empty segment, a trailing "\" adds no empty
// segment, and the empty path has no segments.
struct PathSegments {
  const char* path;
  size_t next;
  bool done;
};

// Starts a walk over the segments of path.
PathSegments BeginSegments(const char* path);

// Moves to the next segment and stores its byte range [*begin, *end) in path.
// Returns false when no segment is left.
bool NextSegment(PathSegments* walk, size_t* begin, size_t* end);
