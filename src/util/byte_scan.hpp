#pragma once
// Scans for the next byte that needs a closer look, sixteen bytes at a time
// where the processor has SSE2 (every x86-64 one), a byte at a time elsewhere.
// Large JSON texts are mostly long runs of plain characters, and looking at
// them one byte at a time was most of what reading and writing them cost.
#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TARNOWICK_SCAN_SSE2 1
#endif

namespace util::scan {

// Where a JSON string's plain run stops: a quote, a backslash, a control
// character (below 0x20) or a byte of 0x80 or more. `end` when there is none.
inline const char* json_string_stop(const char* p, const char* end) noexcept {
#ifdef TARNOWICK_SCAN_SSE2
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: bytes of 0x80 and more are negative, so "below 0x20" takes them too.
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                               _mm_cmplt_epi8(v, space));
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  for (; p != end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
  }
  return end;
}

// The first byte equal to one of `a`..`e`; `end` when there is none.
inline const char* first_of5(const char* p, const char* end, char a, char b, char c, char d, char e) noexcept {
#ifdef TARNOWICK_SCAN_SSE2
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d),
                ve = _mm_set1_epi8(e);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                               _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)),
                                            _mm_cmpeq_epi8(v, ve)));
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  for (; p != end; ++p)
    if (*p == a || *p == b || *p == c || *p == d || *p == e) return p;
  return end;
}

}  // namespace util::scan
