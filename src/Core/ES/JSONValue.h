#pragma once

#include "Model/SharedText.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Typed reads over a parsed capture object. These are the only way the reader
// looks at JSON values, so their rules hold for every field of every event:
// - a missing key, a null or a value of another kind reads as absent;
// - strings and numbers never convert into each other;
// - the integer readers accept numbers and booleans (true 1, false 0); a
//   fraction is cut toward zero and an integer that does not fit keeps its
//   low-order bits. Doubles go through a checked path (NaN, infinities and
//   huge values never reach an undefined cast);
// - 64-bit integers are read from simdjson's integer types, so values above
//   2^53 (inode numbers, sequence numbers) stay exact.
// - the checked reader (`checkedInt64`) reads an integer that does not fit
//   as absent, like a value of another kind.
// - the fitted readers (`bits32`, `bits64`) keep the bits of a number that
//   fits the width as a signed or an unsigned integer (-1 is 4294967295 as
//   32 bits) and read a number beyond it as absent, so a caller can tell it
//   from a missing key and give it the field's "unknown".
//
// The wrappers are views into a simdjson document: they are valid only while
// the parser that produced them has not parsed anything else.

class JSONObject;
class JSONArray;

class JSONValue {
public:
    explicit JSONValue(simdjson::dom::element element)
        : m_element(element)
    { }

    bool isNull() const { return m_element.is_null(); }
    bool isObject() const { return m_element.is_object(); }
    bool isArray() const { return m_element.is_array(); }
    bool isString() const { return m_element.is_string(); }
    bool isBool() const { return m_element.is_bool(); }
    // True for integers and doubles, not for booleans.
    bool isNumber() const { return m_element.is_number(); }

    std::optional<JSONObject> object() const;
    std::optional<JSONArray> array() const;
    std::optional<std::string_view> string() const;
    // The same as a shared text; a long string of a large object is the
    // one copy that the parse made of it, not another.
    std::optional<SharedText> sharedString() const;
    std::optional<std::int64_t> int64() const;
    std::optional<std::uint64_t> uint64() const;
    std::optional<std::int32_t> int32() const;
    std::optional<std::uint32_t> uint32() const;
    std::optional<std::int64_t> checkedInt64() const;
    // The bits of a number that fits 32 (64) bits signed or unsigned; absent
    // beyond that width and for other kinds (see JSON::fittedBits).
    std::optional<std::uint32_t> bits32() const;
    std::optional<std::uint64_t> bits64() const;
    // A boolean, or a number that is true when not zero.
    std::optional<bool> boolean() const;

    simdjson::dom::element element() const { return m_element; }

private:
    simdjson::dom::element m_element;
};

// One member of an object, as its iteration yields it.
struct JSONMember {
    std::string_view key;
    JSONValue value;
};

class JSONObject {
public:
    explicit JSONObject(simdjson::dom::object object)
        : m_object(object)
    { }

    // The raw value under the key (null included); absent when the key is missing.
    std::optional<JSONValue> value(std::string_view key) const;
    bool contains(std::string_view key) const { return value(key).has_value(); }

    std::optional<JSONObject> dict(std::string_view key) const;
    std::optional<JSONArray> array(std::string_view key) const;
    std::optional<std::string_view> string(std::string_view key) const;
    std::optional<std::int64_t> int64(std::string_view key) const;
    std::optional<std::uint64_t> uint64(std::string_view key) const;
    std::optional<std::int32_t> int32(std::string_view key) const;
    std::optional<std::uint32_t> uint32(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;

    std::size_t size() const { return m_object.size(); }

    class Iterator {
    public:
        explicit Iterator(simdjson::dom::object::iterator it)
            : m_it(it)
        { }
        JSONMember operator*() const { return {m_it.key(), JSONValue(m_it.value())}; }
        Iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_it == other.m_it; }
        bool operator!=(const Iterator& other) const { return m_it != other.m_it; }

    private:
        simdjson::dom::object::iterator m_it;
    };
    // Members in document order.
    Iterator begin() const { return Iterator(m_object.begin()); }
    Iterator end() const { return Iterator(m_object.end()); }

    simdjson::dom::object object() const { return m_object; }

private:
    simdjson::dom::object m_object;
};

class JSONArray {
public:
    explicit JSONArray(simdjson::dom::array array)
        : m_array(array)
    { }

    std::size_t size() const { return m_array.size(); }

    class Iterator {
    public:
        explicit Iterator(simdjson::dom::array::iterator it)
            : m_it(it)
        { }
        JSONValue operator*() const { return JSONValue(*m_it); }
        Iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_it == other.m_it; }
        bool operator!=(const Iterator& other) const { return m_it != other.m_it; }

    private:
        simdjson::dom::array::iterator m_it;
    };
    // Elements in document order.
    Iterator begin() const { return Iterator(m_array.begin()); }
    Iterator end() const { return Iterator(m_array.end()); }

private:
    simdjson::dom::array m_array;
};

namespace JSON {
// The two's-complement bit pattern of a number or boolean cut toward zero,
// taken modulo 2^64 (NaN and infinities give 0); absent for every other kind.
std::optional<std::uint64_t> integerBits(simdjson::dom::element element);
// The integer of a number or boolean cut toward zero when it fits `T`;
// absent when it does not, and for every other kind.
template <typename T> std::optional<T> integerIn(simdjson::dom::element element);
// The low `width` bits (1–64) of a number or boolean cut toward zero, when
// it fits that width as a signed or as an unsigned integer: -1 and 4294967295
// are the same 32 bits, 4294967296 and -2147483649 fit no 32 bits. Absent
// beyond the width and for every other kind.
std::optional<std::uint64_t> fittedBits(simdjson::dom::element element, unsigned width);
} // namespace JSON
