// An independent reading of atoi's rule for the fuzz targets: the digits' value and whether it
// fits in 32 bits come from std::from_chars, not from the programs' own arithmetic.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

struct Number {
  bool outOfRange;  // sign and digits denote a value beyond 32 bits
  bool negative;
  int value;  // 0 when out of range or when no digit starts the text
};

inline Number ReadNumber(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  std::string sign_and_digits;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) sign_and_digits = "-";  // from_chars takes a minus but no plus
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  sign_and_digits.append(s, digits, i - digits);
  int value = 0;
  const char* first = sign_and_digits.data();
  auto result = std::from_chars(first, first + sign_and_digits.size(), value);
  bool outOfRange = result.ec == std::errc::result_out_of_range;
  return {outOfRange, negative, outOfRange ? 0 : value};
}

// The fuzzer's bytes as a text, so that any of them can be quoted back in a report.
inline std::string Text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

inline std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      q += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    }
  }
  return q + "\"";
}
