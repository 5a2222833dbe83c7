#include "code_page_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/char_length.h"
#include "runtime/codepage.h"

namespace quellora {
namespace {

// Two-byte codes: a lead byte 0x81..0xFE and a trail byte 0x40..0xFE other than 0x7F.
constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFE;
constexpr unsigned kTrailCount = kLastTrail - kFirstTrail + 1;
constexpr std::size_t kTableSize = (kLastLead - kFirstLead + 1) * kTrailCount;

/// The UTF-8 bytes of one character (at most four); length 0 marks a code the conversion refuses.
struct Utf8Char {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;
};

using Table = std::array<Utf8Char, kTableSize>;

bool IsLead(unsigned byte) {
  return byte >= kFirstLead && byte <= kLastLead;
}
bool IsTrail(unsigned byte) {
  return byte >= kFirstTrail && byte <= kLastTrail && byte != 0x7F;
}
bool IsDigit(unsigned byte) {
  return byte >= 0x30 && byte <= 0x39;
}

/// One code converted on its own; length 0 when the conversion refuses it.
Utf8Char ConvertOne(const char (&code)[2]) {
  Utf8Char entry;
  const std::optional<std::string> out =
      ConvertStrict(std::string_view(code, 2), kProgramCodePage, "UTF-8");
  if (out && !out->empty() && out->size() <= entry.bytes.size() &&
      Utf8SequenceLength(static_cast<unsigned char>((*out)[0])) == out->size()) {
    std::copy(out->begin(), out->end(), entry.bytes.begin());
    entry.length = static_cast<std::uint8_t>(out->size());
  }
  return entry;
}

/// One row of codes (a lead byte and every trail byte) converted in one go; false when the
/// conversion refuses any of them or the output does not split into one character per code.
bool ConvertRow(unsigned lead, Utf8Char* row) {
  std::string in;
  for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
    if (!IsTrail(trail)) continue;
    in += static_cast<char>(lead);
    in += static_cast<char>(trail);
  }
  const std::optional<std::string> converted = ConvertStrict(in, kProgramCodePage, "UTF-8");
  if (!converted) return false;
  const std::string& out = *converted;
  std::size_t at = 0;
  for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
    if (!IsTrail(trail)) continue;
    if (at == out.size()) return false;
    // The output is well-formed UTF-8; a byte that starts no sequence (length 0) would mean it
    // cannot be split, so the row is converted a code at a time instead.
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(out[at]));
    if (length == 0 || at + length > out.size()) return false;
    Utf8Char& entry = row[trail - kFirstTrail];
    std::copy_n(out.data() + at, length, entry.bytes.data());
    entry.length = static_cast<std::uint8_t>(length);
    at += length;
  }
  return at == out.size();
}

/// Every two-byte code as the code page conversion gives it: a row at a time, a code at a time
/// for a row that does not convert whole.
std::unique_ptr<Table> BuildTable() {
  auto table = std::make_unique<Table>();
  if (!ConvertStrict({}, kProgramCodePage, "UTF-8")) return table;
  for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
    Utf8Char* row = table->data() + (lead - kFirstLead) * kTrailCount;
    if (ConvertRow(lead, row)) continue;
    for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
      const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      row[trail - kFirstTrail] = IsTrail(trail) ? ConvertOne(code) : Utf8Char{};
    }
  }
  return table;
}

const Table& TwoByteTable() {
  static const std::unique_ptr<Table> table = BuildTable();
  return *table;
}

}  // namespace

std::optional<std::string> DecodeCodePageFast(std::string_view text) {
  const Table& table = TwoByteTable();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // A code of n bytes gives at most 2n bytes of UTF-8; every table entry is copied whole, so
  // four bytes of room past the end.
  std::string out(size * 2 + 4, '\0');
  char* write = out.data();
  for (std::size_t i = 0; i < size;) {
    const unsigned lead = in[i];
    if (lead < 0x80) {
      *write++ = static_cast<char>(lead);
      ++i;
      continue;
    }
    if (!IsLead(lead) || i + 1 == size) return std::nullopt;
    const unsigned second = in[i + 1];
    if (IsTrail(second)) {
      const Utf8Char& entry = table[(lead - kFirstLead) * kTrailCount + (second - kFirstTrail)];
      if (entry.length == 0) return std::nullopt;
      std::copy_n(entry.bytes.data(), entry.bytes.size(), write);
      write += entry.length;
      i += 2;
      continue;
    }
    if (i + 3 < size && IsDigit(second) && IsLead(in[i + 2]) && IsDigit(in[i + 3])) {
      auto converted = ConvertStrict(text.substr(i, 4), kProgramCodePage, "UTF-8");
      if (!converted || converted->size() > 8) return std::nullopt;
      write = std::copy(converted->begin(), converted->end(), write);
      i += 4;
      continue;
    }
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

}  // namespace quellora
