/*
 * Implements Text, an owned byte string whose buffer grows by doubling and always ends in a zero
 * byte, along with helpers that scan ANSI text one character at a time. NextChar treats a high-bit
 * byte and the byte after it as one character, and SameTextIgnoringCase, FindLastChar, FileNameOf
 * and the segment walk all step with it, so a "\" byte inside a double-byte character is not taken
 * for a separator. Decimal and fixed-width hexadecimal conversions share one lowercase digit
 * table.
 */
#include "common/text.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Allocation failure in an installer leaves nothing sensible to do.
char* Grow(char* buffer, size_t capacity) {
  char* grown = static_cast<char*>(realloc(buffer, capacity));
  if (!grown) abort();
  return grown;
}

}  // namespace

Text::Text() = default;

Text::Text(const char* s) : Text(s, s ? strlen(s) : 0) {}

Text::Text(const char* s, size_t length) { Append(s, length); }

Text::Text(const Text& other) : Text(other.c_str(), other.size()) {}

Text::Text(Text&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    // The existing buffer is kept: Append reallocates only when other is longer than the current
    // capacity.
    size_ = 0;
    if (data_) data_[0] = '\0';
    Append(other.c_str(), other.size());
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

Text::~Text() { free(data_); }

Text& Text::Append(const char* s, size_t length) {
  if (size_ + length + 1 > capacity_) {
    size_t wanted = size_ + length + 1;
    // Example: size 10, capacity 16, appending 10 bytes wants 21, so the capacity doubles to 32;
    // an empty Text appending 40 bytes wants 41, which beats 16, so it gets 41.
    size_t capacity = capacity_ ? capacity_ * 2 : 16;
    if (capacity < wanted) capacity = wanted;
    data_ = Grow(data_, capacity);
    capacity_ = capacity;
  }
  if (length) memmove(data_ + size_, s, length);
  size_ += length;
  // The terminator is written even for a zero-length append, so any Text that has been appended to
  // has a non-null buffer.
  data_[size_] = '\0';
  return *this;
}

Text& Text::operator+=(const char* s) { return Append(s, s ? strlen(s) : 0); }

Text operator+(const Text& a, const char* b) {
  Text joined(a);
  joined += b;
  return joined;
}

Text operator+(const Text& a, const Text& b) {
  Text joined(a);
  joined += b;
  return joined;
}

const char* NextChar(const char* p) {
  // A lead byte just before the terminator advances only one byte, so the walk never steps past
  // the end.
  if (IsLeadByte(*p) && p[1] != '\0') return p + 2;
  return p + 1;
}

bool SameTextIgnoringCase(const char* a, const char* b) {
  while (*a && *b) {
    if (IsLeadByte(*a)) {
      const char* next = NextChar(a);
      size_t length = static_cast<size_t>(next - a);
      // If b ends inside this range, its zero byte differs from a's non-zero byte, so memcmp fails
      // before either pointer is advanced past b's end.
      if (memcmp(a, b, length) != 0) return false;
      a += length;
      b += length;
      continue;
    }
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
    ++a;
    ++b;
  }
  // Equal only when both texts end together.
  return *a == *b;
}

long FindLastChar(const char* s, char ch) {
  long last = -1;
  for (const char* p = s; *p; p = NextChar(p)) {
    if (*p == ch) last = static_cast<long>(p - s);
  }
  return last;
}

PathSegments BeginSegments(const char* path) {
  // An empty path starts done, so it yields no segments.
  return PathSegments{path, 0, path[0] == '\0'};
}

bool NextSegment(PathSegments* walk, size_t* begin, size_t* end) {
  if (walk->done) return false;
  const char* start = walk->path + walk->next;
  const char* p = start;
  while (*p && *p != '\\') p = NextChar(p);
  *begin = walk->next;
  *end = static_cast<size_t>(p - walk->path);
  // Example: "a\\b" yields "a", "" and "b"; "a\" yields only "a", because the next byte after the
  // "\" is the terminator.
  if (*p == '\\' && p[1] != '\0') {
    walk->next = *end + 1;
  } else {
    walk->done = true;  // the terminator, or a trailing "\" that adds nothing
  }
  return true;
}

Text NumberText(long long value) {
  char digits[24];
  char* end = digits + sizeof(digits);
  char* p = end;
  // Negating in unsigned arithmetic also handles the most negative value; 24 bytes hold its 19
  // digits plus the sign.
  unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--p = '-';
  return Text(p, static_cast<size_t>(end - p));
}

bool ReadDecimal(const char** p, uint64_t* value) {
  const char* s = *p;
  *value = 0;
  if (*s < '0' || *s > '9') return false;
  for (; *s >= '0' && *s <= '9'; ++s) {
    // The check rejects the number once the value so far exceeds (UINT64_MAX - 9) / 10, so the
    // multiply-add below cannot wrap; *p stays unmoved on any false.
    if (*value > (UINT64_MAX - 9) / 10) return false;
    *value = *value * 10 + static_cast<uint64_t>(*s - '0');
  }
  *p = s;
  return true;
}

namespace {
const char kDigits[] = "0123456789abcdef";
}  // namespace

const char* FileNameOf(const char* path) {
  long cut = FindLastChar(path, '\\');
  return cut < 0 ? path : path + cut + 1;
}

Text HexNumber(uint32_t value) {
  Text out;
  // Eight nibbles are emitted, most significant first: 0x1A gives "0000001a".
  for (int shift = 28; shift >= 0; shift -= 4) out.Append(&kDigits[(value >> shift) & 0xF], 1);
  return out;
}

bool ReadHex(const char** p, uint32_t* value) {
  uint32_t read = 0;
  for (int i = 0; i < 8; ++i) {
    // The zero check matters because strchr would match the table's own terminator; uppercase
    // digits are not found and are rejected.
    const char* digit = (*p)[i] ? strchr(kDigits, (*p)[i]) : nullptr;
    if (!digit) return false;
    read = (read << 4) | static_cast<uint32_t>(digit - kDigits);
  }
  *value = read;
  *p += 8;
  return true;
}

Text HexBytes(const void* data, size_t size) {
  Text out;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    char pair[2] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF]};
    out.Append(pair, 2);
  }
  return out;
}
