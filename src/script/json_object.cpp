/*
 * Keeps one JSON value and reads or changes it by path. Each path or key argument is converted
 * from code-page Text to UTF-8 and parsed into JsonPath steps, and Walk follows those steps
 * through the tree. Reads then go through ReadText and PlainText, and changes go through Assign,
 * which never creates missing parents. New values come from QuotedValue, RawValue or ReadJsonText.
 * Root recreates the value lazily, so a moved-from object still behaves as a new one.
 */
#include "script/json_object.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "js_syntax.h"
#include "json_text.h"

namespace quellora {
namespace {

using Json = nlohmann::ordered_json;

/// How far an array may grow past its end when an element beyond it is set.
constexpr std::size_t kMaxArrayGap = 65536;

// Readers treat kUndefined and kError alike and return their empty value. TypeOf, RawValue and
// Push tell them apart: only kError makes the whole operation fail.
enum class Reach {
  kValue,      // the path leads to a value
  kUndefined,  // the last step finds nothing
  kError,      // a step before the last finds nothing: the path does not evaluate
};

// A template, so that one Walk serves both the const readers and the non-const writers.
template <class J>
struct Reached {
  Reach reach;
  J* value;
};

/// Follows the first count steps of path from root.
template <class J>
Reached<J> Walk(J& root, const JsonPath& path, std::size_t count) {
  // A discarded root reads as undefined, so even the empty path gives kUndefined.
  Reached<J> at{root.is_discarded() ? Reach::kUndefined : Reach::kValue, &root};
  for (std::size_t s = 0; s < count; ++s) {
    // Stepping on from nothing, or from null, is an error. Example: on {"a":1}, the path a.x gives
    // kUndefined because a number has no members, but b.c gives kError because b is already
    // missing.
    if (at.reach != Reach::kValue || at.value->is_null()) return {Reach::kError, nullptr};
    J& value = *at.value;
    J* next = nullptr;
    if (value.is_object()) {
      auto it = value.find(path[s]);
      if (it != value.end()) next = &*it;
    } else if (value.is_array()) {
      std::size_t index = 0;
      // Only canonical decimal indexes reach an element. "01" and the "-1" that ParseJsonPath
      // writes for [-1] fail IsArrayIndex, so they read as missing.
      if (IsArrayIndex(path[s], index) && index < value.size()) next = &value[index];
    }
    // A discarded member counts as missing, the same as an absent one.
    at = next && !next->is_discarded() ? Reached<J>{Reach::kValue, next}
                                       : Reached<J>{Reach::kUndefined, nullptr};
  }
  return at;
}

template <class J>
Reached<J> Walk(J& root, const JsonPath& path) {
  return Walk(root, path, path.size());
}

/// A path argument: the empty path is the whole value.
std::optional<JsonPath> PathOf(std::string_view path) {
  // Keys are stored in UTF-8, so the code-page argument is converted before it is parsed.
  return ParseJsonPath(TextToUtf8(path));
}

/// A key argument: like a path, but it must name a member.
std::optional<JsonPath> KeyOf(std::string_view key) {
  auto path = PathOf(key);
  // The empty path would name the whole value, so a key argument of "" makes the operation do
  // nothing.
  if (path && path->empty()) return std::nullopt;
  return path;
}

// On an array a negative i becomes a step such as "-3", which IsArrayIndex refuses. On an object
// it names the member "-3".
JsonPath WithIndex(JsonPath path, std::int32_t i) {
  path.push_back(std::to_string(i));
  return path;
}

std::string JsonUtf8(const Json& value) {
  std::string out;
  AppendJson(value, out);
  return out;
}

/// A value read as text.
Text PlainText(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return Utf8ToText(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Every number goes through double, so integers above 2^53 lose precision before ToText
      // writes them.
      return ToText(value.get<double>());
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::object:
    case Json::value_t::array:
      return Utf8ToText(JsonUtf8(value));
    default:
      return "";
  }
}

Text ReadText(const Json& root, const std::optional<JsonPath>& path, bool asJson) {
  if (!path) return "";
  auto found = Walk(root, *path);
  if (found.reach != Reach::kValue) return "";
  return asJson ? Utf8ToText(JsonUtf8(*found.value)) : PlainText(*found.value);
}

/// A quoted value: the caller's text as the body of a string literal in apostrophes.
std::optional<Json> QuotedValue(std::string_view value) {
  // The text becomes the body of an apostrophe-quoted literal. An unescaped apostrophe inside it
  // ends the literal early, so the at != size check in ReadQuotedValue rejects it.
  auto text = ReadQuotedValue(TextToUtf8(value));
  if (!text) return std::nullopt;
  return Json(std::move(*text));
}

/// A raw value: JSON text, a string literal in apostrophes, or a reference to root written
/// "da", "da.path" or "da[...]".
std::optional<Json> RawValue(const Json& root, std::string_view value) {
  std::string utf8 = TextToUtf8(value);
  std::string_view text = TrimJsSpace(utf8);
  if (text.empty()) return std::nullopt;
  // Only apostrophe literals are read here. A text in double quotes goes on to ReadJsonText as a
  // JSON string.
  if (text.front() == '\'') {
    std::size_t at = 0;
    auto literal = ReadStringLiteral(text, at);
    if (!literal || at != text.size()) return std::nullopt;
    return Json(std::move(*literal));
  }
  // "da" must not be followed by a name byte, so "data" is read as JSON text, not as a reference.
  if (text.substr(0, 2) == "da" && (text.size() == 2 || !IsNameByte(text[2]))) {
    std::string_view rest = TrimJsSpace(text.substr(2));
    std::optional<JsonPath> path;
    if (rest.empty()) {
      path.emplace();
    } else if (rest.front() == '[') {
      path = ParseJsonPath(rest);
    } else if (rest.front() == '.') {
      std::string_view member = TrimJsSpace(rest.substr(1));
      // ".[0]" is refused: ParseJsonPath would accept a leading "[" as the first step, which would
      // make "da.[0]" mean the same as "da[0]".
      if (!member.empty() && member.front() != '[') path = ParseJsonPath(member);
    }
    if (!path) return std::nullopt;
    auto found = Walk(root, *path);
    // A reference to a missing last member yields undefined; a reference through a missing parent
    // fails the whole operation.
    if (found.reach == Reach::kError) return std::nullopt;
    return found.reach == Reach::kValue ? *found.value : Undefined();
  }
  auto json = ReadJsonText(text);
  if (!json || json->is_discarded()) return std::nullopt;
  return json;
}

/// Sets the value at path (not empty) as an assignment in a script would; false when the
/// assignment cannot be made (the parent is missing, or the value would nest too deep).
bool Assign(Json& root, const JsonPath& path, Json value) {
  // The depth limit is checked before anything changes. It counts the steps of the path plus the
  // depth of the new value.
  if (path.size() + JsonDepth(value) > kMaxJsonDepth) return false;
  auto parent = Walk(root, path, path.size() - 1);
  // Parents are never created, so assigning to a.b on {} fails.
  if (parent.reach != Reach::kValue || parent.value->is_null()) return false;
  Json& target = *parent.value;
  const std::string& name = path.back();
  if (target.is_object()) {
    target[name] = std::move(value);
  } else if (target.is_array()) {
    // A name that is not an index would be a property no JSON text shows: nothing to keep.
    std::size_t index = 0;
    // Returns true: the assignment counts as made even though nothing is stored.
    if (!IsArrayIndex(name, index)) return true;
    if (index < target.size()) {
      target[index] = std::move(value);
    } else if (index - target.size() <= kMaxArrayGap) {
      while (target.size() < index) target.push_back(nullptr);
      target.push_back(std::move(value));
    } else {
      return false;
    }
  }
  // A property of a string, number or boolean is not kept either.
  return true;
}

const Json& EmptyObject() {
  static const Json empty = Json::object();
  return empty;
}

// A moved-from object reads as a new one and becomes one on its first change.
Json& Root(std::unique_ptr<Json>& value) {
  // After a move value_ is null. The const overload reads the shared static empty object and does
  // not allocate.
  if (!value) value = std::make_unique<Json>(Json::object());
  return *value;
}
const Json& Root(const std::unique_ptr<Json>& value) {
  return value ? *value : EmptyObject();
}

/// A new object holding what the JSON text of the value at path describes.
JsonObject CopyAt(const Json& root, const std::optional<JsonPath>& path) {
  // The copy is rebuilt from JSON text, so it shares nothing with this object. A missing value
  // gives empty text to Parse.
  JsonObject copy;
  std::string text;
  if (path) {
    auto found = Walk(root, *path);
    if (found.reach == Reach::kValue) AppendJson(*found.value, text);
  }
  copy.Parse(Utf8ToText(text));
  return copy;
}

}  // namespace

JsonObject::JsonObject() : value_(std::make_unique<Json>(Json::object())) {}
JsonObject::~JsonObject() = default;
// Copying a moved-from object copies an empty object.
JsonObject::JsonObject(const JsonObject& other)
    : value_(std::make_unique<Json>(other.value_ ? *other.value_ : EmptyObject())) {}
JsonObject& JsonObject::operator=(const JsonObject& other) {
  if (this != &other) value_ = std::make_unique<Json>(other.value_ ? *other.value_ : EmptyObject());
  return *this;
}
JsonObject::JsonObject(JsonObject&& other) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&& other) noexcept = default;

void JsonObject::CreateEngine() {
  Root(value_) = Json::object();
}

bool JsonObject::Parse(std::string_view json) {
  auto parsed = ReadJsonText(TextToUtf8(json));
  Json& root = Root(value_);
  // Invalid text leaves null and returns false. The text "null" also returns false.
  root = parsed ? std::move(*parsed) : Json(nullptr);
  return !root.is_null() && !root.is_discarded();
}

Text JsonObject::ToJson() const {
  return Utf8ToText(JsonUtf8(Root(value_)));
}

void JsonObject::SetText(std::string_view key, std::string_view value, bool isObject) {
  auto path = KeyOf(key);
  if (!path) return;
  auto json =
      isObject ? ReadJsonText(TextToUtf8(value.empty() ? "{}" : value)) : QuotedValue(value);
  if (json) Assign(Root(value_), *path, std::move(*json));
}

void JsonObject::SetExpression(std::string_view key, std::string_view value) {
  auto path = KeyOf(key);
  if (!path) return;
  // The value goes straight to ReadJsonText, with no quoting and no "da" references.
  auto json = ReadJsonText(TextToUtf8(value));
  if (json) Assign(Root(value_), *path, std::move(*json));
}

void JsonObject::SetNumber(std::string_view key, double number) {
  auto path = KeyOf(key);
  if (!path) return;
  // The number is stored as ToText writes it, rounded to 13 significant digits.
  Text text = ToText(number);
  double rounded = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), rounded);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(rounded)) {
    return;
  }
  Assign(Root(value_), *path, Json(rounded));
}

double JsonObject::GetNumber(std::string_view key) const {
  auto path = KeyOf(key);
  if (!path) return 0;
  auto found = Walk(Root(value_), *path);
  if (found.reach != Reach::kValue) return 0;
  const Json& value = *found.value;
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_string()) {
    // Surrounding space is trimmed before parsing. "0x10" stops after "0", so it does not read
    // whole and gives 0; a leading "+" also fails.
    std::string_view text = TrimJsSpace(value.get_ref<const std::string&>());
    double number = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size()) return number;
  }
  return 0;
}

Text JsonObject::GetJson(std::string_view key) const {
  auto path = KeyOf(key);
  return path ? ReadText(Root(value_), path, true) : Text();
}

Text JsonObject::GetText(std::string_view path, bool asJson) const {
  return ReadText(Root(value_), PathOf(path), asJson);
}

JsonObject JsonObject::GetObject(std::string_view path) const {
  return CopyAt(Root(value_), PathOf(path));
}

std::int32_t JsonObject::MemberCount(std::string_view path) const {
  auto steps = PathOf(path);
  if (!steps) return 0;
  auto found = Walk(Root(value_), *steps);
  if (found.reach != Reach::kValue || !found.value->is_structured()) return 0;
  return static_cast<std::int32_t>(found.value->size());
}

void JsonObject::Push(std::string_view value, std::string_view path, bool raw) {
  auto steps = PathOf(path);
  if (!steps) return;
  Json& root = Root(value_);
  // A raw empty value appends nothing, but the target still becomes an array.
  bool nothing = raw && TrimJsSpace(TextToUtf8(value)).empty();
  std::optional<Json> element;
  if (!nothing) {
    element = raw ? RawValue(root, value) : QuotedValue(value);
    if (!element) return;
    // The new element sits one level below the array, so that level counts toward the depth limit.
    if (steps->size() + 1 + JsonDepth(*element) > kMaxJsonDepth) return;
  }
  if (steps->empty()) {
    // Any root that is not an array is thrown away and replaced by an empty array.
    if (!root.is_array()) root = Json::array();
    if (element) root.push_back(std::move(*element));
    return;
  }
  auto target = Walk(root, *steps);
  if (target.reach == Reach::kError) return;
  if (target.reach != Reach::kValue || !target.value->is_array()) {
    if (!Assign(root, *steps, Json::array())) return;
    // Walked again because a kUndefined result carries no pointer to the newly assigned array.
    target = Walk(root, *steps);
    if (target.reach != Reach::kValue || !target.value->is_array()) return;
  }
  if (element) target.value->push_back(std::move(*element));
}

JsonObject JsonObject::GetElementObject(std::int32_t i, std::string_view path) const {
  auto steps = PathOf(path);
  // An unparseable path gives nullopt, so the copy is built from empty text.
  return CopyAt(Root(value_), steps ? std::optional(WithIndex(*steps, i)) : std::nullopt);
}

Text JsonObject::GetElementText(std::int32_t i, std::string_view path, bool asJson) const {
  auto steps = PathOf(path);
  if (!steps) return "";
  return ReadText(Root(value_), WithIndex(*steps, i), asJson);
}

void JsonObject::SetElement(std::int32_t i, std::string_view value, bool raw) {
  Json& root = Root(value_);
  auto element = raw ? RawValue(root, value) : QuotedValue(value);
  // The path is one step on the root. On an array a negative i is no index, so Assign makes no
  // change; on a string or number root nothing is kept either.
  if (element) Assign(root, WithIndex({}, i), std::move(*element));
}

void JsonObject::RemoveElement(std::int32_t i) {
  Json& root = Root(value_);
  if (!root.is_array()) return;
  auto size = static_cast<std::int64_t>(root.size());
  // Example: with size 3, i = -1 removes index 2; i = -5 clamps to 0 and removes the first
  // element.
  std::int64_t index = i < 0 ? std::max<std::int64_t>(size + i, 0) : i;
  if (index < size) root.erase(static_cast<std::size_t>(index));
}

void JsonObject::DeleteMember(std::string_view key) {
  auto path = KeyOf(key);
  if (!path) return;
  auto parent = Walk(Root(value_), *path, path->size() - 1);
  if (parent.reach != Reach::kValue) return;
  Json& target = *parent.value;
  if (target.is_object()) {
    target.erase(path->back());
  } else if (target.is_array()) {
    std::size_t index = 0;
    // The slot is replaced, not erased, so the array keeps its length and later indexes do not
    // shift; the slot then reads as missing.
    if (IsArrayIndex(path->back(), index) && index < target.size()) target[index] = Undefined();
  }
}

void JsonObject::Reset(std::int32_t type) {
  // Any other code leaves the value as it is.
  if (type == kJsonNull || type == kJsonObject) {
    Root(value_) = Json::object();
  } else if (type == kJsonArray) {
    Root(value_) = Json::array();
  }
}

void JsonObject::SetRoot(std::string_view value, bool raw) {
  Json& root = Root(value_);
  auto json = raw ? RawValue(root, value) : QuotedValue(value);
  if (json) root = std::move(*json);
}

bool JsonObject::Has(std::string_view key) const {
  auto path = KeyOf(key);
  if (!path) return false;
  auto found = Walk(Root(value_), *path);
  // A member that exists but holds null counts as absent.
  return found.reach == Reach::kValue && !found.value->is_null();
}

std::int32_t JsonObject::ListKeys(TextArray& keys, std::string_view path) const {
  keys = TextArray();
  auto steps = PathOf(path);
  if (!steps) return 0;
  auto found = Walk(Root(value_), *steps);
  if (found.reach != Reach::kValue) return 0;
  const Json& value = *found.value;
  if (value.is_object()) {
    // Names come out in insertion order, because the value is an ordered_json.
    for (const auto& [key, member] : value.items()) keys.Append(Utf8ToText(key));
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) keys.Append(std::to_string(i));
  }
  return keys.ElementCount();
}

std::int32_t JsonObject::TypeOf(std::string_view path) const {
  auto steps = PathOf(path);
  if (!steps) return kJsonOther;
  auto found = Walk(Root(value_), *steps);
  // An error in the path is reported as kJsonOther, a missing last member as kJsonNull. Booleans
  // fall to the default branch and also give kJsonOther.
  if (found.reach == Reach::kError) return kJsonOther;
  if (found.reach == Reach::kUndefined) return kJsonNull;
  switch (found.value->type()) {
    case Json::value_t::null:
      return kJsonNull;
    case Json::value_t::string:
      return kJsonString;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return kJsonNumber;
    case Json::value_t::object:
      return kJsonObject;
    case Json::value_t::array:
      return kJsonArray;
    default:
      return kJsonOther;
  }
}

void JsonObject::Clear() {
  Root(value_) = Json::object();
}

}  // namespace quellora
