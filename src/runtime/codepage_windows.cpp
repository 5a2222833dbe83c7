// The Windows side of the conversions of runtime/codepage.h: MultiByteToWideChar and
// WideCharToMultiByte over UTF-16. Character set names (iconv's and those a page declares) are
// mapped to Windows code pages. The program's code page GB18030 is code page 54936; where the
// system lacks it (Wine), code page 936 (GBK) stands in, and characters outside GBK then become
// U+FFFD (or "?") instead of surviving a round trip.
#include <windows.h>

#include <array>
#include <string>
#include <utility>

#include "runtime/ascii.h"
#include "runtime/codepage.h"

namespace quellora {
namespace {

constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf8 = 65001;
constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;

UINT ProgramCodePage() {
  static const UINT page = ::IsValidCodePage(kGb18030) ? kGb18030 : kGbk;
  return page;
}

std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The Windows code page of a character set name; 0 when there is none.
UINT CodePageOf(const std::string& name) {
  static constexpr std::array<std::pair<std::string_view, UINT>, 24> kNames = {{
      {"UTF-8", kUtf8},      {"UTF8", kUtf8},       {"UTF-16LE", kUtf16Le}, {"GB18030", kGb18030},
      {"GBK", kGbk},         {"GB2312", kGbk},      {"CP936", kGbk},        {"X-GBK", kGbk},
      {"BIG5", 950},         {"BIG5-HKSCS", 950},   {"SHIFT_JIS", 932},     {"SHIFT-JIS", 932},
      {"SJIS", 932},         {"EUC-JP", 20932},     {"EUC-KR", 949},        {"ISO-8859-1", 28591},
      {"LATIN1", 28591},     {"US-ASCII", 20127},   {"ASCII", 20127},       {"KOI8-R", 20866},
      {"ISO-8859-2", 28592}, {"ISO-8859-5", 28595}, {"ISO-8859-15", 28605}, {"UTF-16", kUtf16Le},
  }};
  const std::string upper = Upper(name);
  for (const auto& [known, page] : kNames) {
    if (upper == known) return page == kGb18030 ? ProgramCodePage() : page;
  }
  for (std::string_view prefix : {"WINDOWS-", "CP"}) {
    if (!upper.starts_with(prefix) || upper.size() == prefix.size()) continue;
    UINT page = 0;
    for (char c : std::string_view(upper).substr(prefix.size())) {
      if (c < '0' || c > '9' || page > 99999) return 0;
      page = page * 10 + static_cast<UINT>(c - '0');
    }
    return ::IsValidCodePage(page) ? page : 0;
  }
  return 0;
}

// UTF-8 and GB18030 accept the flags that make a conversion fail on bad input; others take 0.
bool TakesErrorFlags(UINT page) {
  return page == kUtf8 || page == kGb18030;
}

std::optional<std::wstring> ToWide(std::string_view input, UINT page, bool strict) {
  if (input.empty()) return std::wstring();
  if (page == kUtf16Le) {
    if (strict && input.size() % 2 != 0) return std::nullopt;
    std::wstring wide(input.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
      wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(input[2 * i]) |
                                     (static_cast<unsigned char>(input[2 * i + 1]) << 8));
    }
    return wide;
  }
  const DWORD flags = strict && TakesErrorFlags(page) ? MB_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(input.size());
  const int length = ::MultiByteToWideChar(page, flags, input.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(page, flags, input.data(), size, wide.data(), length);
  // Code pages without the error flag turn bad bytes into U+FFFD or their default character;
  // a strict conversion counts U+FFFD that the input did not hold as bad input.
  if (strict && !TakesErrorFlags(page) && wide.find(L'\xFFFD') != std::wstring::npos) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> FromWide(const std::wstring& wide, UINT page, bool strict) {
  if (wide.empty()) return std::string();
  if (page == kUtf16Le) {
    std::string bytes(wide.size() * 2, '\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
      bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>((wide[i] >> 8) & 0xFF);
    }
    return bytes;
  }
  const bool errorFlags = TakesErrorFlags(page);
  const DWORD flags = strict && errorFlags ? WC_ERR_INVALID_CHARS : 0;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = errorFlags || page == kUtf16Le ? nullptr : &usedDefault;
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(page, flags, wide.data(), size, nullptr, 0, nullptr, usedDefaultOut);
  if (length <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(page, flags, wide.data(), size, out.data(), length, nullptr,
                        usedDefaultOut);
  if (strict && usedDefault) return std::nullopt;
  return out;
}

std::optional<std::string> Convert(std::string_view input, const std::string& from,
                                   const std::string& to, bool strict) {
  const UINT fromPage = CodePageOf(from);
  const UINT toPage = CodePageOf(to);
  if (fromPage == 0 || toPage == 0) return std::nullopt;
  std::optional<std::wstring> wide = ToWide(input, fromPage, strict);
  if (!wide) return std::nullopt;
  return FromWide(*wide, toPage, strict);
}

}  // namespace

std::optional<std::string> ConvertStrict(std::string_view input, const std::string& from,
                                         const std::string& to) {
  return Convert(input, from, to, true);
}

std::string ConvertLenient(std::string_view input, const std::string& from, const std::string& to) {
  if (CodePageOf(from) == 0 || CodePageOf(to) == 0) return std::string(input);
  std::optional<std::string> converted = Convert(input, from, to, false);
  return converted ? std::move(*converted) : std::string(input);
}

}  // namespace quellora
