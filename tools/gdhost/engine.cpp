/*
 * Plays the part of the Godot engine for one extension library, so that the library can be loaded,
 * driven and checked in an ordinary process. Engine::load opens the library and passes its entry
 * function get_proc_address, through which the library fetches the interface functions it uses.
 * Those are plain functions, so they reach the single Engine and its State through two file-level
 * pointers that the constructor sets and the destructor clears. Misuse is recorded as a violation
 * rather than ending the process. The usual order is load, initialize_levels, instantiate, call,
 * release, then destruction, which winds the levels down and unloads the library.
 */
#include "engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace gdhost {

// ===================================================================================
// The host's engine values.
//
// Strings, names, dictionaries, arrays and packed arrays live on the heap with a
// reference count; the opaque blocks the library holds point at them. Packed arrays
// copy their storage on the first write while shared, as the engine's do.
// ===================================================================================

namespace {

// Says which struct derived from Heap a pointer really has. The static casts in release, live and
// to_value rest on it or on a variant type that maps to it, so a new heap struct needs its own
// kind here as well as a case in release if it holds other values.
enum class Kind { string, name, dictionary, array, packed };

// Base of the reference-counted values. A new one starts with one reference, which belongs to
// whoever created it. The destructor is virtual because release and State delete through a Heap
// pointer.
struct Heap {
    explicit Heap(Kind k) : kind(k) {}
    virtual ~Heap() = default;
    Kind kind;
    int refs = 1;
};

// Holds text as one code point per element. UTF-8 appears only at the borders, through from_utf8
// on the way in and to_utf8 on the way out.
struct HString : Heap {
    HString() : Heap(Kind::string) {}
    std::u32string chars;
};

// An interned name: intern keeps one HName per text, so two names are equal exactly when their
// pointers are. The empty name has no HName and is a null pointer in its slot.
struct HName : Heap {
    HName() : Heap(Kind::name) {}
    std::string text;
};

// A variant as the host lays it out: the type, then 16 bytes of payload.
struct HVar {
    std::int32_t type = gdx::type_nil;
    std::int32_t pad = 0;
    // Which member is in use follows from type. Heap types use the pointer, which counts as one
    // reference held by this variant; there is no destructor, so that reference must be given back
    // with var_destroy, and a plain struct copy does not add one.
    union {
        bool b;
        std::int64_t i;
        double f;
        float v[4];
        std::int32_t iv[4];
        Heap* heap;
    };
    // Clears all 16 payload bytes: i covers the first eight, v[2] and v[3] the other eight.
    // Engine::call_with compares a nil variant byte by byte with nil_bytes, so no byte may be left
    // indeterminate.
    HVar() : i(0) { v[2] = v[3] = 0.0f; }
    // A reference nil variant for the byte comparison in call_with, which detects a method that
    // writes a result although it declares none.
    static const HVar& nil_bytes() {
        static const HVar n;
        return n;
    }
};
// The library reserves its own storage for variants using this size, so HVar has to fill it
// exactly. A larger struct would write past the library's block.
static_assert(sizeof(HVar) == gdx::value_size::variant);

// Lookup is a linear search with var_equal, which keeps insertion order without a second
// structure. Each entry owns one reference for its key and one for its value where these are heap
// values.
struct HDict : Heap {
    HDict() : Heap(Kind::dictionary) {}
    struct Entry {
        HVar key;
        HVar value;
    };
    // The pointers matter because dictionary_operator_index hands out the address of a value.
    // Entries held directly in the vector would move when it grows, and an address given out
    // earlier would dangle.
    std::vector<std::unique_ptr<Entry>> entries;  // stable addresses, insertion order
};

struct HArray : Heap {
    HArray() : Heap(Kind::array) {}
    std::vector<HVar> items;
};

// Elements are kept as raw bytes whatever their type, so resizing and copying are the same for all
// of them. Three Vector3 elements, for example, are 36 bytes with an element size of 12, and
// size() gives 36 / 12 = 3.
struct HPacked : Heap {
    explicit HPacked(gdx::VariantType t) : Heap(Kind::packed), type(t) {}
    gdx::VariantType type;
    // Must not be zero, because size() divides by it. new_packed sets it from element_size, which
    // gives 0 for packed types the host does not hold, so callers must pass one of the four types
    // it knows.
    std::size_t element = 1;
    std::vector<std::uint8_t> data;  // size() * element bytes
    std::size_t size() const { return data.size() / element; }
};

// Marks a slot that holds a constructed packed array. set_packed writes it, packed_of requires it
// before touching the pointer, and destruct clears it so that a second destruction of the same
// slot is reported.
constexpr std::uint64_t kPackedTag = 0x50414b4544415252ull;

// A packed array as the library holds it: 16 bytes.
struct PackedSlot {
    std::uint64_t tag;
    HPacked* heap;
};
static_assert(sizeof(PackedSlot) == gdx::value_size::packed_array);

// An object of a native class, optionally extended by a class the library registered. extension
// and instance stay null until object_set_instance ties them to it, and the free callback gets the
// instance back when the object is destroyed.
struct HObject {
    std::string native_class;
    const ClassRecord* extension = nullptr;
    void* instance = nullptr;
    int refs = 0;
    std::vector<std::int64_t> notifications;  // as Object.notification received them
};

// Relies on the packed types being numbered without a gap from the byte array to the Vector4
// array. It accepts more types than the host can store; element_size tells those apart by
// returning 0.
constexpr bool is_packed(std::int32_t t) {
    return t >= gdx::type_packed_byte_array && t <= gdx::type_packed_vector4_array;
}

// Bytes per element, with 0 for a type the host does not store. init_result uses that 0 to refuse
// a result type before an array with a zero element size is built.
std::size_t element_size(std::int32_t t) {
    switch (t) {
        case gdx::type_packed_byte_array: return 1;
        case gdx::type_packed_int32_array:
        case gdx::type_packed_float32_array: return 4;
        case gdx::type_packed_vector3_array: return 12;
        default: return 0;
    }
}

// Compares major first, then minor, then patch. 4.5.0 is at least 4.4.9, because minor 5 against 4
// decides before the patch numbers are looked at.
bool version_at_least(const Version& v, const Version& since) {
    return std::tie(v.major, v.minor, v.patch) >= std::tie(since.major, since.minor, since.patch);
}

}  // namespace

// Everything the library can create through the interface is listed here, which is how the host
// tells live pointers from stale ones and how Engine::live counts what is left.
struct Engine::State {
    std::unordered_set<Heap*> heaps;
    std::unordered_map<std::string, HName*> names;
    std::unordered_map<void*, std::size_t> blocks;
    // Maps each live object to its id. The id is 0 from construction until instantiate assigns a
    // real one, so an object can be live here and still have no entry in by_id.
    std::unordered_map<HObject*, ObjectId> objects;
    std::map<ObjectId, HObject*> by_id;
    // Ids begin at 1 because instantiate returns 0 for failure.
    ObjectId next_id = 1;
    // Set by classdb_construct_object2 and cleared by instantiate before it calls the library, so
    // that instantiate can check that the returned object was really made during that call.
    HObject* last_constructed = nullptr;
    std::size_t packed_limit = SIZE_MAX;  // elements a resize may reach

    // Deletes every remaining value once, without following references. That works because HVar
    // has no destructor: deleting an array does not release its items, which are in heaps
    // themselves and get deleted by this same loop.
    ~State() {
        for (Heap* h : heaps) delete h;
        for (auto& [p, size] : blocks) std::free(p);
        for (auto& [o, id] : objects) delete o;
    }
};

// The interface functions reach the one Engine through this.
namespace {
// Both are set while an Engine exists and null otherwise. Most interface functions use st without
// checking it, so they must not be called before the Engine is constructed or after it is gone.
Engine* current = nullptr;
Engine::State* st = nullptr;
}  // namespace

// Gives the plain interface functions their way to the Engine's own lists and settings. Only
// violation and printed tolerate having no Engine, and get_proc_address checks for one itself; the
// others assume current is set.
struct Access {
    static void violation(const std::string& what) {
        if (current != nullptr) current->violations_.push_back(what);
    }
    static void printed(PrintedError e) {
        if (current == nullptr) return;
        // Printing comes before the move below, which leaves the strings of e unspecified.
        if (current->echo_errors_)
            std::fprintf(stderr, "ERROR: %s (%s)\n", e.description.c_str(), e.function.c_str());
        current->errors_.push_back(std::move(e));
    }
    static const Version& version() { return current->version_; }
    static std::vector<ClassRecord>& classes() { return current->classes_; }
    static std::vector<std::string>& class_events() { return current->class_events_; }
    static int level() { return current->level_; }
    // The token is simply the Engine's address. load passes it to the entry function and the class
    // registration functions compare it, so the library must hand back exactly what it was given.
    static void* library_token() { return current; }
    static void requested(const char* name) { current->requested_.emplace_back(name); }
    static void unavailable(const char* name) { current->unavailable_.emplace_back(name); }
    static void deprecated(DeprecatedRequest r) { current->deprecated_.push_back(std::move(r)); }
};

namespace {

void violation(const std::string& what) { Access::violation(what); }

// --- Heap values --------------------------------------------------------------------

template <class H>
H* adopt(H* h) {
    // Every heap value has to pass through here when it is created. live accepts only pointers in
    // this set, so a value that skipped it would be reported as dead on its first use and would
    // not be counted.
    st->heaps.insert(h);
    return h;
}

void var_destroy(HVar& v);

// The last reference frees a value and lets go of what it holds.
void release(Heap* h) {
    // Takes one reference away, and a null pointer, the empty name, is left alone. Callers must
    // already know that the pointer is live, because the count is read straight from it; the
    // interface functions check with live or packed_of first.
    if (h == nullptr) return;
    if (--h->refs > 0) return;
    if (h->kind == Kind::name) {
        auto* n = static_cast<HName*>(h);
        // The interning table holds a plain pointer and no reference, so its entry has to go
        // together with the name. Otherwise the next intern of the same text would return freed
        // memory.
        st->names.erase(n->text);
    } else if (h->kind == Kind::dictionary) {
        // Letting go of the contents can recurse: a dictionary holding the last reference to an
        // array frees that array, and with it whatever only the array still held.
        for (auto& e : static_cast<HDict*>(h)->entries) {
            var_destroy(e->key);
            var_destroy(e->value);
        }
    } else if (h->kind == Kind::array) {
        for (HVar& item : static_cast<HArray*>(h)->items) var_destroy(item);
    }
    st->heaps.erase(h);
    delete h;
}

template <class H>
H* live(Heap* h, Kind kind, const char* where) {
    // The order of these tests matters. Membership in heaps is looked up by address alone, and
    // only a pointer found there is dereferenced to read its kind, so a stale or stray pointer is
    // reported instead of read.
    if (h == nullptr || st->heaps.count(h) == 0 || h->kind != kind) {
        violation(std::string(where) + ": not a live value");
        return nullptr;
    }
    return static_cast<H*>(h);
}

// Strings, names, dictionaries and arrays are each one pointer wide in the library's storage. The
// slot therefore is the pointer, and the reference returned lets callers assign a new value in
// place.
Heap*& slot_heap(void* slot) { return *static_cast<Heap**>(slot); }
Heap* slot_heap(const void* slot) { return *static_cast<Heap* const*>(slot); }

// Returns a name carrying one reference for the caller. Interning a text twice gives the same
// HName with refs at 2, and both holders must release it before it disappears from the table.
HName* intern(const std::string& text) {
    auto it = st->names.find(text);
    if (it != st->names.end()) {
        ++it->second->refs;
        return it->second;
    }
    auto* n = adopt(new HName);
    n->text = text;
    st->names.emplace(text, n);
    return n;
}

// A null slot is the valid empty name and gives an empty text without complaint. A dead name also
// gives an empty text, but records a violation first, so callers can treat both alike.
std::string name_text(const void* slot, const char* where) {
    Heap* h = slot_heap(slot);
    if (h == nullptr) return {};
    HName* n = live<HName>(h, Kind::name, where);
    return n != nullptr ? n->text : std::string();
}

// Picks the shortest form by size and spreads the bits six at a time from the right. U+20AC takes
// the three-byte branch: 0x20AC >> 12 is 2, giving E2, the middle six bits are 2, giving 82, and
// the low six are 2C, giving AC.
std::string to_utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        const auto cp = static_cast<std::uint32_t>(c);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Strict UTF-8; a bad sequence gives U+FFFD and marks the result as in error.
std::u32string from_utf8(std::string_view s, bool& ok) {
    ok = true;
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            // C0 and C1 are refused as lead bytes because they could only begin an overlong form
            // of a character below 0x80. Likewise a lead above F4 could only reach beyond
            // U+10FFFF.
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            ok = false;
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // Stops a sequence that runs past the end before its bytes are read. An A followed by a
        // lone C3 has size 2, so at i = 1 the test is 1 + 1 >= 2, and the result is A and one
        // U+FFFD with decoding finished.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size()) {
            ok = false;
            out += U'\uFFFD';
            break;
        }
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) good = false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        // Catches what the lead byte alone does not show: overlong three- and four-byte forms,
        // values above U+10FFFF and surrogates. F4 90 80 80 has a permitted lead but decodes to
        // 0x110000 and is refused.
        if (!good || (extra == 2 && cp < 0x800) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ok = false;
            out += U'\uFFFD';
            // Moves on by one byte, not by the whole sequence, so that a valid character right
            // after a bad lead is still found. The surrogate ED A0 80 therefore gives three
            // U+FFFD, since A0 and 80 cannot lead either.
            ++i;
            continue;
        }
        out += static_cast<char32_t>(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

HString* new_string(std::u32string chars) {
    auto* s = adopt(new HString);
    s->chars = std::move(chars);
    return s;
}

// Creates a zero-filled array of count elements with one reference for the caller. The packed
// limit is not applied here; it concerns packed_resize alone.
HPacked* new_packed(std::int32_t type, std::size_t count = 0) {
    auto* p = adopt(new HPacked(static_cast<gdx::VariantType>(type)));
    p->element = element_size(type);
    p->data.assign(count * p->element, 0);
    return p;
}

// Checks in widening steps: the tag says the slot was constructed, live says the heap value still
// exists, and the type must match the function it was passed to. A byte array given to a Vector3
// function is therefore reported and not read with the wrong element size.
HPacked* packed_of(const void* slot, std::int32_t type, const char* where) {
    const auto* s = static_cast<const PackedSlot*>(slot);
    if (s->tag != kPackedTag) {
        violation(std::string(where) + ": not a live packed array");
        return nullptr;
    }
    HPacked* p = live<HPacked>(s->heap, Kind::packed, where);
    if (p != nullptr && p->type != type) {
        violation(std::string(where) + ": a packed array of another type");
        return nullptr;
    }
    return p;
}

// Overwrites the slot without releasing what it held, and takes over one reference of p. The slot
// must be fresh, or its old reference already given up as writable does.
void set_packed(void* slot, HPacked* p) {
    auto* s = static_cast<PackedSlot*>(slot);
    s->tag = kPackedTag;
    s->heap = p;
}

// The storage of a packed array about to be written: its own.
HPacked* writable(void* slot, std::int32_t type, const char* where) {
    HPacked* p = packed_of(slot, type, where);
    if (p == nullptr || p->refs == 1) return p;
    HPacked* copy = new_packed(type);
    copy->data = p->data;
    // Gives up this slot's share of the original. The count was above 1, so this does not free it.
    release(p);
    set_packed(slot, copy);
    return copy;
}

// --- Variants -----------------------------------------------------------------------

bool heap_type(std::int32_t t) {
    return t == gdx::type_string || t == gdx::type_string_name || t == gdx::type_dictionary ||
           t == gdx::type_array || is_packed(t);
}

// Meaningful only when heap_type is true for the type. Every other type, a plain int included,
// falls into the default and would be called packed.
Kind kind_of_type(std::int32_t t) {
    switch (t) {
        case gdx::type_string: return Kind::string;
        case gdx::type_string_name: return Kind::name;
        case gdx::type_dictionary: return Kind::dictionary;
        case gdx::type_array: return Kind::array;
        default: return Kind::packed;
    }
}

bool supported_variant_type(std::int32_t t) {
    return t == gdx::type_nil || t == gdx::type_bool || t == gdx::type_int ||
           t == gdx::type_float || t == gdx::type_vector3 || t == gdx::type_vector3i ||
           t == gdx::type_color || heap_type(t);
}

// Accepts a variant whose type the host knows and whose heap value, if it has one, is live and of
// the matching kind. Nil passes, so a null return means misuse and not an empty variant.
const HVar* live_var(const void* v, const char* where) {
    const auto* h = static_cast<const HVar*>(v);
    if (h == nullptr || !supported_variant_type(h->type)) {
        violation(std::string(where) + ": not a live variant");
        return nullptr;
    }
    if (heap_type(h->type) && live<Heap>(h->heap, kind_of_type(h->type), where) == nullptr)
        return nullptr;
    return h;
}

// The target must hold nothing yet, since its old content is overwritten without being released.
// Both variants then share the heap value, and each owes one var_destroy.
void var_copy(HVar& to, const HVar& from) {
    to = from;
    if (heap_type(from.type)) ++from.heap->refs;
}

void var_destroy(HVar& v) {
    if (heap_type(v.type)) release(v.heap);
    // Turning it back into nil makes a second var_destroy find no heap value to release, so the
    // reference is not given back twice.
    v = HVar{};
}

// No conversion takes place between types, so the int 1 and the float 1.0 are different dictionary
// keys, as are a string and a name with the same text. Strings compare by content; the remaining
// heap types compare by pointer, which for interned names amounts to the same as content.
bool var_equal(const HVar& a, const HVar& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case gdx::type_nil: return true;
        case gdx::type_bool: return a.b == b.b;
        case gdx::type_int: return a.i == b.i;
        case gdx::type_float: return a.f == b.f;
        case gdx::type_string:
            return static_cast<HString*>(a.heap)->chars == static_cast<HString*>(b.heap)->chars;
        case gdx::type_vector3: return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2];
        case gdx::type_vector3i:
            return a.iv[0] == b.iv[0] && a.iv[1] == b.iv[1] && a.iv[2] == b.iv[2];
        case gdx::type_color:
            return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
        default: return a.heap == b.heap;
    }
}

// Copies the bytes out into the typed vector of a Value, which holds no reference to the array
// afterwards. The tests for empty data avoid calling memcpy with the null pointer an empty vector
// may give.
Value packed_value(const HPacked& p) {
    Value r;
    switch (p.type) {
        case gdx::type_packed_byte_array:
            r.type = Value::Type::bytes;
            r.bytes = p.data;
            break;
        case gdx::type_packed_int32_array:
            r.type = Value::Type::int32s;
            r.int32s.resize(p.size());
            if (!p.data.empty()) std::memcpy(r.int32s.data(), p.data.data(), p.data.size());
            break;
        case gdx::type_packed_float32_array:
            r.type = Value::Type::float32s;
            r.float32s.resize(p.size());
            if (!p.data.empty()) std::memcpy(r.float32s.data(), p.data.data(), p.data.size());
            break;
        case gdx::type_packed_vector3_array:
            r.type = Value::Type::vector3s;
            r.vector3s.resize(p.size());
            if (!p.data.empty()) std::memcpy(r.vector3s.data(), p.data.data(), p.data.size());
            break;
        default: break;
    }
    return r;
}

// Makes a deep copy that no longer depends on any heap value, so the variant may be destroyed
// right after. The variant must have passed live_var, because the pointers are followed unchecked.
// Names come out as ordinary strings.
Value to_value(const HVar& v) {
    switch (v.type) {
        case gdx::type_bool: return Value::of_bool(v.b);
        case gdx::type_int: return Value::of_int(v.i);
        case gdx::type_float: return Value::of_float(v.f);
        case gdx::type_string:
            return Value::of_string(to_utf8(static_cast<HString*>(v.heap)->chars));
        case gdx::type_string_name: return Value::of_string(static_cast<HName*>(v.heap)->text);
        case gdx::type_vector3: return Value::of_vector3(v.v[0], v.v[1], v.v[2]);
        case gdx::type_vector3i: return Value::of_vector3i(v.iv[0], v.iv[1], v.iv[2]);
        case gdx::type_color: return Value::of_color(v.v[0], v.v[1], v.v[2], v.v[3]);
        case gdx::type_dictionary: {
            Value r;
            r.type = Value::Type::dictionary;
            for (const auto& e : static_cast<HDict*>(v.heap)->entries) {
                r.entries.emplace_back(to_value(e->key), to_value(e->value));
            }
            return r;
        }
        case gdx::type_array: {
            Value r;
            r.type = Value::Type::array;
            for (const HVar& item : static_cast<HArray*>(v.heap)->items)
                r.items.push_back(to_value(item));
            return r;
        }
        default:
            if (is_packed(v.type)) return packed_value(*static_cast<HPacked*>(v.heap));
            return Value{};
    }
}

// Returns an array with one reference for the caller, or null when the Value is not one of the
// four packed kinds.
HPacked* packed_from_value(const Value& v) {
    switch (v.type) {
        case Value::Type::bytes: {
            HPacked* p = new_packed(gdx::type_packed_byte_array, v.bytes.size());
            if (!v.bytes.empty()) std::memcpy(p->data.data(), v.bytes.data(), v.bytes.size());
            return p;
        }
        case Value::Type::int32s: {
            HPacked* p = new_packed(gdx::type_packed_int32_array, v.int32s.size());
            if (!v.int32s.empty()) std::memcpy(p->data.data(), v.int32s.data(), p->data.size());
            return p;
        }
        case Value::Type::float32s: {
            HPacked* p = new_packed(gdx::type_packed_float32_array, v.float32s.size());
            if (!v.float32s.empty()) std::memcpy(p->data.data(), v.float32s.data(), p->data.size());
            return p;
        }
        case Value::Type::vector3s: {
            HPacked* p = new_packed(gdx::type_packed_vector3_array, v.vector3s.size());
            if (!v.vector3s.empty()) std::memcpy(p->data.data(), v.vector3s.data(), p->data.size());
            return p;
        }
        default: return nullptr;
    }
}

// Builds a new variant that owns one reference to each heap value it creates, so the caller has to
// end it with var_destroy. Nested values move into their container by plain struct copy, which
// hands over the reference without counting it again.
HVar from_value(const Value& v) {
    HVar r;
    switch (v.type) {
        case Value::Type::nil: break;
        case Value::Type::boolean:
            r.type = gdx::type_bool;
            r.b = v.boolean;
            break;
        case Value::Type::integer:
            r.type = gdx::type_int;
            r.i = v.integer;
            break;
        case Value::Type::real:
            r.type = gdx::type_float;
            r.f = v.real;
            break;
        case Value::Type::string: {
            bool ok = true;
            r.type = gdx::type_string;
            // The decoding result is not looked at: malformed text from the host's own caller
            // simply arrives with U+FFFD in place of the bad bytes.
            r.heap = new_string(from_utf8(v.text, ok));
            break;
        }
        case Value::Type::vector3:
            r.type = gdx::type_vector3;
            for (int k = 0; k < 3; ++k) r.v[k] = v.vec[static_cast<std::size_t>(k)];
            break;
        case Value::Type::vector3i:
            r.type = gdx::type_vector3i;
            for (int k = 0; k < 3; ++k) r.iv[k] = v.ivec[static_cast<std::size_t>(k)];
            break;
        case Value::Type::color:
            r.type = gdx::type_color;
            for (int k = 0; k < 4; ++k) r.v[k] = v.vec[static_cast<std::size_t>(k)];
            break;
        case Value::Type::dictionary: {
            auto* d = adopt(new HDict);
            for (const auto& [key, value] : v.entries) {
                auto e = std::make_unique<HDict::Entry>();
                e->key = from_value(key);
                e->value = from_value(value);
                d->entries.push_back(std::move(e));
            }
            r.type = gdx::type_dictionary;
            r.heap = d;
            break;
        }
        case Value::Type::array: {
            auto* a = adopt(new HArray);
            for (const Value& item : v.items) a->items.push_back(from_value(item));
            r.type = gdx::type_array;
            r.heap = a;
            break;
        }
        default: {
            HPacked* p = packed_from_value(v);
            r.type = p->type;
            r.heap = p;
            break;
        }
    }
    return r;
}

// --- Interface: version, memory, errors -------------------------------------------

void get_godot_version(gdx::GodotVersion* v) {
    const Version& ver = Access::version();
    // Static because the struct handed to the library points at this text after the function has
    // returned. A later call rewrites the same buffer.
    static char text[64];
    std::snprintf(text, sizeof text, "Godot v%u.%u.%u.stable.gdhost", ver.major, ver.minor,
                  ver.patch);
    *v = gdx::GodotVersion{ver.major, ver.minor, ver.patch, text};
}

void get_godot_version2(gdx::GodotVersion2* v) {
    const Version& ver = Access::version();
    static char text[64];
    std::snprintf(text, sizeof text, "Godot v%u.%u.%u.stable.gdhost", ver.major, ver.minor,
                  ver.patch);
    *v = gdx::GodotVersion2{
        ver.major, ver.minor, ver.patch, (ver.major << 16) | (ver.minor << 8) | ver.patch,
        "stable",  "gdhost",  "",        0,
        text};
}

void* mem_alloc(std::size_t bytes) {
    // A request for zero bytes still allocates one, since malloc(0) may return null and the
    // library could take that for a failure.
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p != nullptr) st->blocks.emplace(p, bytes);
    return p;
}

void mem_free(void* p) {
    if (p == nullptr) return;
    auto it = st->blocks.find(p);
    // An address that is not in the table was never handed out or has already been freed. It is
    // reported and left alone, because passing it to free would corrupt the process under test.
    if (it == st->blocks.end()) {
        violation("mem_free: not a block from mem_alloc");
        return;
    }
    st->blocks.erase(it);
    std::free(p);
}

void print_error(const char* description, const char* function, const char* file, std::int32_t line,
                 gdx::Bool) {
    Access::printed(PrintedError{description != nullptr ? description : "",
                                 function != nullptr ? function : "", file != nullptr ? file : "",
                                 line});
}

// --- Interface: variants ------------------------------------------------------------

void variant_new_copy(void* fresh, const void* source) {
    const HVar* s = live_var(source, "variant_new_copy");
    auto* d = static_cast<HVar*>(fresh);
    new (d) HVar();
    if (s != nullptr) var_copy(*d, *s);
}

void variant_new_nil(void* fresh) { new (fresh) HVar(); }

// The memory of the variant stays with the library. What remains in it is nil, which may be
// destroyed again without effect.
void variant_destroy(void* v) {
    if (live_var(v, "variant_destroy") == nullptr) return;
    var_destroy(*static_cast<HVar*>(v));
}

gdx::VariantType variant_get_type(const void* v) {
    const HVar* h = live_var(v, "variant_get_type");
    return h != nullptr ? static_cast<gdx::VariantType>(h->type) : gdx::type_nil;
}

template <int T>
void variant_from_type(void* fresh, void* value) {
    auto* d = new (fresh) HVar();
    d->type = T;
    if constexpr (T == gdx::type_bool) {
        d->b = *static_cast<const bool*>(value);
    } else if constexpr (T == gdx::type_int) {
        std::memcpy(&d->i, value, 8);
    } else if constexpr (T == gdx::type_float) {
        // Copied as bytes so that the value's address needs no particular alignment.
        std::memcpy(&d->f, value, 8);
    } else if constexpr (T == gdx::type_vector3) {
        std::memcpy(d->v, value, 12);
    } else if constexpr (T == gdx::type_color) {
        std::memcpy(d->v, value, 16);
    } else if constexpr (is_packed(T)) {
        HPacked* p = packed_of(value, T, "variant from packed array");
        if (p == nullptr) {
            d->type = gdx::type_nil;
            return;
        }
        ++p->refs;
        d->heap = p;
    } else {
        Heap* h = live<Heap>(slot_heap(value), kind_of_type(T), "variant from value");
        if (h == nullptr) {
            d->type = gdx::type_nil;
            return;
        }
        ++h->refs;
        d->heap = h;
    }
}

double numeric(const HVar& v) {
    switch (v.type) {
        case gdx::type_bool: return v.b ? 1.0 : 0.0;
        case gdx::type_int: return static_cast<double>(v.i);
        case gdx::type_float: return v.f;
        default: return 0.0;
    }
}

// An Array's element as the engine converts it for a packed array: a byte from a
// number (its low 8 bits), a Vector3 from a Vector3 or Vector3i; anything else is 0.
std::uint8_t byte_of(const HVar& v) {
    switch (v.type) {
        case gdx::type_bool: return v.b ? 1 : 0;
        case gdx::type_int: return static_cast<std::uint8_t>(v.i);
        case gdx::type_float:
            // Converting a float outside the range of a 64-bit integer is undefined, so such
            // values give 0. The condition is written as a negated range because NaN fails both
            // comparisons and is caught by it as well.
            if (!(v.f > -9.2e18 && v.f < 9.2e18)) return 0;
            return static_cast<std::uint8_t>(static_cast<std::int64_t>(v.f));
        default: return 0;
    }
}

std::array<float, 3> vector3_of(const HVar& v) {
    if (v.type == gdx::type_vector3) return {v.v[0], v.v[1], v.v[2]};
    if (v.type == gdx::type_vector3i) {
        return {static_cast<float>(v.iv[0]), static_cast<float>(v.iv[1]),
                static_cast<float>(v.iv[2])};
    }
    return {0.0f, 0.0f, 0.0f};
}

// The storage starts at zero, so an element of an unsuitable type needs only a zero from byte_of
// or vector3_of. For other packed types every element is reported and the array stays zero-filled
// at the right length.
HPacked* packed_from_array(std::int32_t type, const HArray& a) {
    HPacked* p = new_packed(type, a.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        std::uint8_t* at = p->data.data() + i * p->element;
        if (type == gdx::type_packed_byte_array) {
            *at = byte_of(a.items[i]);
        } else if (type == gdx::type_packed_vector3_array) {
            const std::array<float, 3> f = vector3_of(a.items[i]);
            std::memcpy(at, f.data(), 12);
        } else {
            violation("variant to value: an Array for a packed array the host does not convert");
        }
    }
    return p;
}

// Constructs a value of type T from a variant, converting as the engine does (numbers
// among one another, a Vector3i to a Vector3, an Array to a packed array) and giving
// the type's empty value for anything else.
template <int T>
void variant_to_type(void* fresh, void* variant) {
    const HVar* v = live_var(variant, "variant to value");
    HVar none;
    if (v == nullptr) v = &none;
    if constexpr (T == gdx::type_bool) {
        const bool b =
            v->type == gdx::type_float
                ? v->f != 0.0
                : (v->type == gdx::type_int ? v->i != 0 : v->type == gdx::type_bool && v->b);
        *static_cast<bool*>(fresh) = b;
    } else if constexpr (T == gdx::type_int) {
        // An int is taken over directly and not through numeric, whose double cannot represent
        // every integer above 2^53: 9007199254740993 would come out one lower.
        const std::int64_t i =
            v->type == gdx::type_int ? v->i : static_cast<std::int64_t>(numeric(*v));
        std::memcpy(fresh, &i, 8);
    } else if constexpr (T == gdx::type_float) {
        const double f = numeric(*v);
        std::memcpy(fresh, &f, 8);
    } else if constexpr (T == gdx::type_vector3) {
        const std::array<float, 3> f = vector3_of(*v);
        std::memcpy(fresh, f.data(), 12);
    } else if constexpr (is_packed(T)) {
        // Same type means no copy: both share one array until a write through writable separates
        // them. An Array is converted into a new packed array, and anything else gives an empty
        // one.
        if (v->type == T) {
            ++v->heap->refs;
            set_packed(fresh, static_cast<HPacked*>(v->heap));
        } else if (v->type == gdx::type_array) {
            set_packed(fresh, packed_from_array(T, *static_cast<HArray*>(v->heap)));
        } else {
            set_packed(fresh, new_packed(T));
        }
    } else {
        violation("variant to value: a type the host does not convert");
    }
}

// The template instances have to be listed one by one because the type is known only at run time.
// A type that is not listed is recorded as a violation and yields null, which shows that the
// library asks for more than the host supports.
gdx::VariantFromTypeFn get_variant_from_type_constructor(gdx::VariantType type) {
    switch (type) {
        case gdx::type_bool: return &variant_from_type<gdx::type_bool>;
        case gdx::type_int: return &variant_from_type<gdx::type_int>;
        case gdx::type_float: return &variant_from_type<gdx::type_float>;
        case gdx::type_string: return &variant_from_type<gdx::type_string>;
        case gdx::type_vector3: return &variant_from_type<gdx::type_vector3>;
        case gdx::type_color: return &variant_from_type<gdx::type_color>;
        case gdx::type_dictionary: return &variant_from_type<gdx::type_dictionary>;
        case gdx::type_array: return &variant_from_type<gdx::type_array>;
        case gdx::type_packed_byte_array: return &variant_from_type<gdx::type_packed_byte_array>;
        case gdx::type_packed_int32_array: return &variant_from_type<gdx::type_packed_int32_array>;
        case gdx::type_packed_float32_array:
            return &variant_from_type<gdx::type_packed_float32_array>;
        case gdx::type_packed_vector3_array:
            return &variant_from_type<gdx::type_packed_vector3_array>;
        default:
            violation("get_variant_from_type_constructor: type " + std::to_string(type) +
                      " not provided");
            return nullptr;
    }
}

// The list is shorter than the one for the other direction; a type added here also needs a branch
// in variant_to_type, whose last branch only reports and leaves the target unwritten.
gdx::TypeFromVariantFn get_variant_to_type_constructor(gdx::VariantType type) {
    switch (type) {
        case gdx::type_bool: return &variant_to_type<gdx::type_bool>;
        case gdx::type_int: return &variant_to_type<gdx::type_int>;
        case gdx::type_float: return &variant_to_type<gdx::type_float>;
        case gdx::type_vector3: return &variant_to_type<gdx::type_vector3>;
        case gdx::type_packed_byte_array: return &variant_to_type<gdx::type_packed_byte_array>;
        case gdx::type_packed_vector3_array:
            return &variant_to_type<gdx::type_packed_vector3_array>;
        default:
            violation("get_variant_to_type_constructor: type " + std::to_string(type) +
                      " not provided");
            return nullptr;
    }
}

// --- Interface: constructors, destructors, methods ----------------------------------

template <int T>
void construct_default(void* fresh, const void* const*) {
    switch (T) {
        case gdx::type_string: slot_heap(fresh) = new_string({}); break;
        case gdx::type_string_name:
            slot_heap(fresh) = nullptr;  // the empty name
            break;
        case gdx::type_dictionary: slot_heap(fresh) = adopt(new HDict); break;
        case gdx::type_array: slot_heap(fresh) = adopt(new HArray); break;
        default: set_packed(fresh, new_packed(T)); break;
    }
}

template <int T>
void construct_copy(void* fresh, const void* const* args) {
    if (args == nullptr || args[0] == nullptr) {
        violation("copy constructor: no argument");
        construct_default<T>(fresh, nullptr);
        return;
    }
    if constexpr (is_packed(T)) {
        HPacked* p = packed_of(args[0], T, "copy constructor");
        if (p == nullptr) {
            construct_default<T>(fresh, nullptr);
            return;
        }
        ++p->refs;
        set_packed(fresh, p);
    } else {
        Heap* h = slot_heap(args[0]);
        // A null pointer is the valid empty name, so it has to be handled before live, which would
        // report it.
        if (T == gdx::type_string_name && h == nullptr) {
            slot_heap(fresh) = nullptr;
            return;
        }
        if (live<Heap>(h, kind_of_type(T), "copy constructor") == nullptr) {
            construct_default<T>(fresh, nullptr);
            return;
        }
        ++h->refs;
        slot_heap(fresh) = h;
    }
}

template <int T>
void destruct(void* value) {
    if constexpr (is_packed(T)) {
        HPacked* p = packed_of(value, T, "destructor");
        if (p != nullptr) release(p);
        // Clearing the tag makes packed_of reject the slot from now on, even when the storage at
        // the old address lives on through other references.
        static_cast<PackedSlot*>(value)->tag = 0;
    } else {
        Heap* h = slot_heap(value);
        if (T == gdx::type_string_name && h == nullptr) return;
        if (live<Heap>(h, kind_of_type(T), "destructor") != nullptr) release(h);
    }
}

// Guards variant_get_ptr_constructor before its switch, whose default case takes whatever is left
// to be a Vector3 array. A type added here therefore needs its own case there too.
bool constructible(gdx::VariantType type) {
    return type == gdx::type_string || type == gdx::type_string_name ||
           type == gdx::type_dictionary || type == gdx::type_array ||
           type == gdx::type_packed_byte_array || type == gdx::type_packed_int32_array ||
           type == gdx::type_packed_float32_array || type == gdx::type_packed_vector3_array;
}

template <int T>
gdx::PtrConstructor constructor_of(std::int32_t index) {
    // Constructor 0 takes no arguments and constructor 1 copies. The caller has already ruled out
    // other indexes.
    return index == 0 ? &construct_default<T> : &construct_copy<T>;
}

gdx::PtrConstructor variant_get_ptr_constructor(gdx::VariantType type, std::int32_t index) {
    if (!constructible(type) || index < 0 || index > 1) {
        violation("variant_get_ptr_constructor: constructor " + std::to_string(index) +
                  " of type " + std::to_string(type) + " not provided");
        return nullptr;
    }
    switch (type) {
        case gdx::type_string: return constructor_of<gdx::type_string>(index);
        case gdx::type_string_name: return constructor_of<gdx::type_string_name>(index);
        case gdx::type_dictionary: return constructor_of<gdx::type_dictionary>(index);
        case gdx::type_array: return constructor_of<gdx::type_array>(index);
        case gdx::type_packed_byte_array: return constructor_of<gdx::type_packed_byte_array>(index);
        case gdx::type_packed_int32_array:
            return constructor_of<gdx::type_packed_int32_array>(index);
        case gdx::type_packed_float32_array:
            return constructor_of<gdx::type_packed_float32_array>(index);
        default: return constructor_of<gdx::type_packed_vector3_array>(index);
    }
}

gdx::PtrDestructor variant_get_ptr_destructor(gdx::VariantType type) {
    switch (type) {
        case gdx::type_string: return &destruct<gdx::type_string>;
        case gdx::type_string_name: return &destruct<gdx::type_string_name>;
        case gdx::type_dictionary: return &destruct<gdx::type_dictionary>;
        case gdx::type_array: return &destruct<gdx::type_array>;
        case gdx::type_packed_byte_array: return &destruct<gdx::type_packed_byte_array>;
        case gdx::type_packed_int32_array: return &destruct<gdx::type_packed_int32_array>;
        case gdx::type_packed_float32_array: return &destruct<gdx::type_packed_float32_array>;
        case gdx::type_packed_vector3_array: return &destruct<gdx::type_packed_vector3_array>;
        default:
            violation("variant_get_ptr_destructor: type " + std::to_string(type) + " not provided");
            return nullptr;
    }
}

// Follows the calling form of built-in methods: addresses of arguments, an address for the result,
// and a count. The method returns nothing, so a result address is reported, yet the element is
// still added as long as an argument is there.
void array_push_back(void* base, const void* const* args, void* result, int count) {
    auto* a = live<HArray>(slot_heap(base), Kind::array, "Array.push_back");
    if (a == nullptr) return;
    if (count != 1 || args == nullptr || result != nullptr)
        violation("Array.push_back: wrong arguments");
    if (count < 1 || args == nullptr) return;
    const HVar* v = live_var(args[0], "Array.push_back");
    HVar copy;
    if (v != nullptr) var_copy(copy, *v);
    // The struct copy moves the reference that var_copy took into the array, so copy itself must
    // not be destroyed here.
    a->items.push_back(copy);
}

template <int T>
void packed_size(void* base, const void* const*, void* result, int count) {
    HPacked* p = packed_of(base, T, "size");
    if (count != 0 || result == nullptr) violation("size: wrong arguments");
    if (result != nullptr) {
        const auto n = static_cast<std::int64_t>(p != nullptr ? p->size() : 0);
        std::memcpy(result, &n, 8);
    }
}

template <int T>
void packed_resize(void* base, const void* const* args, void* result, int count) {
    std::int64_t error = 0;
    if (count != 1 || args == nullptr || result == nullptr) {
        violation("resize: wrong arguments");
        return;
    }
    std::int64_t n = 0;
    std::memcpy(&n, args[0], 8);
    // Unsharing comes before the size is judged, so a refused resize can still leave the slot with
    // a copy of its own, with the same content.
    HPacked* p = writable(base, T, "resize");
    if (p == nullptr || n < 0) {
        error = 31;  // invalid parameter
    } else if (static_cast<std::uint64_t>(n) > st->packed_limit) {
        error = 6;  // out of memory; the array keeps its size
    } else {
        // Sizes are counted in elements and stored in bytes: 20 floats make 80 bytes. Growing adds
        // zeros and shrinking cuts off the end.
        p->data.resize(static_cast<std::size_t>(n) * p->element, 0);
    }
    std::memcpy(result, &error, 8);
}

// The library must name each built-in method together with the hash of its signature. A wrong hash
// is treated like an unknown method, so a mistyped one shows up when the library asks for the
// method and not at the first call.
constexpr gdx::Int kPushBackHash = 3316032543;
constexpr gdx::Int kSizeHash = 3173160232;
constexpr gdx::Int kResizeHash = 848867239;

// Name, type and hash must all match. Everything else is reported with the three values in the
// message, so the entry that was asked for can be read from the violation.
gdx::PtrBuiltInMethod variant_get_ptr_builtin_method(gdx::VariantType type, const void* name,
                                                     gdx::Int hash) {
    const std::string method = name_text(name, "variant_get_ptr_builtin_method");
    if (type == gdx::type_array && method == "push_back" && hash == kPushBackHash)
        return &array_push_back;
    if (method == "size" && hash == kSizeHash) {
        if (type == gdx::type_packed_byte_array) return &packed_size<gdx::type_packed_byte_array>;
        if (type == gdx::type_packed_vector3_array)
            return &packed_size<gdx::type_packed_vector3_array>;
    }
    if (method == "resize" && hash == kResizeHash) {
        if (type == gdx::type_packed_byte_array) return &packed_resize<gdx::type_packed_byte_array>;
        if (type == gdx::type_packed_int32_array)
            return &packed_resize<gdx::type_packed_int32_array>;
        if (type == gdx::type_packed_float32_array)
            return &packed_resize<gdx::type_packed_float32_array>;
    }
    violation("variant_get_ptr_builtin_method: " + std::to_string(type) + "." + method + " hash " +
              std::to_string(hash) + " not provided");
    return nullptr;
}

// --- Interface: strings -------------------------------------------------------------

void string_new_with_latin1_chars(void* fresh, const char* text) {
    std::u32string chars;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        chars += static_cast<char32_t>(static_cast<unsigned char>(*p));
    slot_heap(fresh) = new_string(std::move(chars));
}

// As the engine decodes: up to the length (or the end of a C string when it is
// negative) but never past a zero byte, a leading byte order mark skipped; a bad
// sequence is replaced and reported through the error printing.
gdx::Int string_new_with_utf8_chars_and_len2(void* fresh, const char* text, gdx::Int bytes) {
    constexpr gdx::Int kInvalidData = 30;
    constexpr gdx::Int kParseError = 43;
    if (text == nullptr) {
        // Even on failure the slot receives an empty string, because the library has to be able to
        // destroy it.
        slot_heap(fresh) = new_string({});
        return kInvalidData;
    }
    std::string_view s = bytes < 0 ? std::string_view(text)
                                   : std::string_view(text, static_cast<std::size_t>(bytes));
    s = s.substr(0, s.find('\0'));
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    bool ok = true;
    slot_heap(fresh) = new_string(from_utf8(s, ok));
    if (ok) return 0;
    Access::printed(PrintedError{"Unicode parsing error, some characters were replaced with U+FFFD",
                                 "string_new_with_utf8_chars_and_len2", "", 0});
    return kParseError;
}

void string_name_new_with_latin1_chars(void* fresh, const char* text, gdx::Bool is_static) {
    if (is_static != 0) violation("string_name_new_with_latin1_chars: a static name");
    const std::string t = text != nullptr ? text : "";
    // An empty or null text becomes the null pointer and is not interned, which agrees with
    // construct_default and name_text.
    slot_heap(fresh) = t.empty() ? nullptr : intern(t);
}

// --- Interface: packed arrays and dictionaries --------------------------------------

template <int T>
void* packed_index(void* self, gdx::Int index, const char* where) {
    HPacked* p = writable(self, T, where);
    if (p == nullptr) return nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= p->size()) {
        violation(std::string(where) + ": index " + std::to_string(index) + " out of range");
        return nullptr;
    }
    return p->data.data() + static_cast<std::size_t>(index) * p->element;
}

template <int T>
const void* packed_index_const(const void* self, gdx::Int index, const char* where) {
    HPacked* p = packed_of(self, T, where);
    if (p == nullptr) return nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= p->size()) {
        violation(std::string(where) + ": index " + std::to_string(index) + " out of range");
        return nullptr;
    }
    return p->data.data() + static_cast<std::size_t>(index) * p->element;
}

std::uint8_t* packed_byte_array_operator_index(void* self, gdx::Int index) {
    return static_cast<std::uint8_t*>(
        packed_index<gdx::type_packed_byte_array>(self, index, "packed_byte_array_operator_index"));
}
const std::uint8_t* packed_byte_array_operator_index_const(const void* self, gdx::Int index) {
    return static_cast<const std::uint8_t*>(packed_index_const<gdx::type_packed_byte_array>(
        self, index, "packed_byte_array_operator_index_const"));
}
std::int32_t* packed_int32_array_operator_index(void* self, gdx::Int index) {
    return static_cast<std::int32_t*>(packed_index<gdx::type_packed_int32_array>(
        self, index, "packed_int32_array_operator_index"));
}
float* packed_float32_array_operator_index(void* self, gdx::Int index) {
    return static_cast<float*>(packed_index<gdx::type_packed_float32_array>(
        self, index, "packed_float32_array_operator_index"));
}
void* packed_vector3_array_operator_index_const(const void* self, gdx::Int index) {
    return const_cast<void*>(packed_index_const<gdx::type_packed_vector3_array>(
        self, index, "packed_vector3_array_operator_index_const"));
}

void* dictionary_operator_index(void* self, const void* key) {
    auto* d = live<HDict>(slot_heap(self), Kind::dictionary, "dictionary_operator_index");
    const HVar* k = live_var(key, "dictionary_operator_index");
    if (d == nullptr || k == nullptr) return nullptr;
    for (auto& e : d->entries) {
        if (var_equal(e->key, *k)) return &e->value;
    }
    // An unknown key is added with a nil value, so that the library can assign through the
    // returned address. Reading a key that is not there therefore makes the dictionary grow.
    auto e = std::make_unique<HDict::Entry>();
    var_copy(e->key, *k);
    d->entries.push_back(std::move(e));
    return &d->entries.back()->value;
}

// --- Interface: objects and classes ---------------------------------------------------

HObject* live_object(gdx::ObjectPtr o, const char* where) {
    auto* obj = static_cast<HObject*>(o);
    // Looks the address up without following it, so a pointer to a freed object is reported and
    // not read.
    if (st->objects.count(obj) == 0) {
        violation(std::string(where) + ": not a live object");
        return nullptr;
    }
    return obj;
}

// The pointer leads into the Engine's class list and is good only until a class is registered or
// unregistered.
ClassRecord* registered(const std::string& name) {
    for (ClassRecord& c : Access::classes()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// The two classes the host can construct itself. The library can only derive from these, and
// cannot register a class under either name.
bool native_class(const std::string& name) { return name == "Object" || name == "RefCounted"; }

gdx::ObjectPtr classdb_construct_object2(const void* class_name) {
    const std::string name = name_text(class_name, "classdb_construct_object2");
    if (!native_class(name)) {
        violation("classdb_construct_object2: the host has no class '" + name + "'");
        return nullptr;
    }
    auto* o = new HObject;
    o->native_class = name;
    // The object is live from now on, though with id 0. It hears no notification here; if one was
    // asked for, the class's creation callback has to send it.
    st->objects.emplace(o, 0);
    st->last_constructed = o;
    return o;
}

// Called when the last reference goes, when the library destroys the object, and for what is left
// at the Engine's end. The free callback runs while the object is still listed as live, so the
// library can still pass it to the interface.
void destroy_object(HObject* o) {
    if (o->extension != nullptr && o->instance != nullptr &&
        o->extension->info.free_instance_func != nullptr) {
        try {
            o->extension->info.free_instance_func(o->extension->info.class_userdata, o->instance);
        } catch (...) {
            violation("an exception left the class's free callback");
        }
    }
    // Looked up only after the callback, which may have created or destroyed other objects; a
    // rehash of the table would have invalidated an iterator taken before. For an object that
    // never got an id, erasing id 0 from by_id removes nothing.
    const auto it = st->objects.find(o);
    if (it != st->objects.end()) {
        st->by_id.erase(it->second);
        st->objects.erase(it);
    }
    delete o;
}

void object_set_instance(gdx::ObjectPtr object, const void* class_name,
                         gdx::ClassInstancePtr instance) {
    HObject* o = live_object(object, "object_set_instance");
    const std::string name = name_text(class_name, "object_set_instance");
    const ClassRecord* c = registered(name);
    if (o == nullptr) return;
    // The class's parent must be exactly the native class the object was constructed as. A class
    // registered under RefCounted therefore cannot be attached to an object constructed as Object.
    if (c == nullptr || c->parent != o->native_class) {
        violation("object_set_instance: '" + name + "' is not an extension class of a " +
                  o->native_class);
        return;
    }
    if (o->instance != nullptr)
        violation("object_set_instance: the object already has an instance");
    o->extension = c;
    o->instance = instance;
}

// The one engine method the library calls: Object.notification(what: int, reversed:
// bool = false), looked up with its hash from the engine's API description.
constexpr gdx::Int kObjectNotificationHash = 4023243586;
// Only its address counts: it is the handle classdb_get_method_bind gives out and
// object_method_bind_ptrcall recognizes. Its value is not read.
const int object_notification_bind = 0;

gdx::MethodBindPtr classdb_get_method_bind(const void* class_name, const void* method_name,
                                           gdx::Int hash) {
    const char* where = "classdb_get_method_bind";
    const std::string c = name_text(class_name, where);
    const std::string m = name_text(method_name, where);
    if (c == "Object" && m == "notification" && hash == kObjectNotificationHash)
        return &object_notification_bind;
    violation(std::string(where) + ": the host has no method " + c + "." + m + " with hash " +
              std::to_string(hash));
    return nullptr;
}

void object_method_bind_ptrcall(gdx::MethodBindPtr method, gdx::ObjectPtr object,
                                const void* const* args, void*) {
    const char* where = "object_method_bind_ptrcall";
    if (method != &object_notification_bind) {
        violation(std::string(where) + ": not a method the host handed out");
        return;
    }
    HObject* o = live_object(object, where);
    if (o == nullptr) return;
    // The pointer form has no argument count, and defaults are not filled in for the caller. Both
    // addresses must therefore be present, even though reversed has a default in the method's
    // description.
    if (args == nullptr || args[0] == nullptr || args[1] == nullptr) {
        violation(std::string(where) + ": Object.notification without its two arguments");
        return;
    }
    std::int64_t what = 0;
    std::memcpy(&what, args[0], 8);
    std::uint8_t reversed = 0;
    // Read as a byte and not as a bool, since a bool holding something other than 0 or 1 is
    // undefined to read, and such a value is exactly what is to be reported.
    std::memcpy(&reversed, args[1], 1);
    if (reversed > 1) violation(std::string(where) + ": a bool argument that is neither 0 nor 1");
    // The notification is recorded and not passed on to the instance. instantiate compares this
    // list with what a creation should have sent.
    o->notifications.push_back(what);
}

void object_destroy(gdx::ObjectPtr object) {
    HObject* o = live_object(object, "object_destroy");
    if (o != nullptr) destroy_object(o);
}

// Copies a description into plain strings, so the record does not depend on names the library
// destroys after registering. The type is stored before the checks, so it is kept even when the
// rest is rejected.
PropertyRecord property_record(const gdx::PropertyInfo& p, const char* where) {
    PropertyRecord r;
    r.type = p.type;
    if (p.name == nullptr || p.class_name == nullptr || p.hint_string == nullptr) {
        violation(std::string(where) + ": a property without name, class name or hint text");
        return r;
    }
    r.name = name_text(p.name, where);
    r.class_name = name_text(p.class_name, where);
    r.hint = p.hint;
    if (auto* s = live<HString>(slot_heap(p.hint_string), Kind::string, where))
        r.hint_string = to_utf8(s->chars);
    r.usage = p.usage;
    return r;
}

// Both registration functions take the same record (engine 4.5's
// classdb_register_extension_class5 replaced 4.4's classdb_register_extension_class4).
void register_extension_class(const char* where, gdx::ClassLibraryPtr library,
                              const void* class_name, const void* parent_class_name,
                              const gdx::ClassCreationInfo5* info) {
    // A wrong token is reported but does not stop the registration, so later steps can still show
    // their own violations. The checks further down do stop it, since the record would be
    // unusable.
    if (library != Access::library_token())
        violation(std::string(where) + ": not the library's token");
    const std::string name = name_text(class_name, where);
    const std::string parent = name_text(parent_class_name, where);
    if (name.empty() || registered(name) != nullptr || native_class(name)) {
        violation(std::string(where) + ": '" + name + "' cannot be registered");
        return;
    }
    if (!native_class(parent)) {
        violation(std::string(where) + ": unknown parent '" + parent + "'");
        return;
    }
    if (info == nullptr || info->create_instance_func == nullptr ||
        info->free_instance_func == nullptr) {
        violation(std::string(where) + ": no creation or free callback");
        return;
    }
    ClassRecord c;
    c.name = name;
    c.parent = parent;
    c.level = Access::level();
    // The callbacks and userdata are copied by value, so the library's struct may be a temporary.
    // What the userdata points to must last as long as the class.
    c.info = *info;
    Access::classes().push_back(std::move(c));
    Access::class_events().push_back("register " + name + " at " + std::to_string(Access::level()));
}

void classdb_register_extension_class4(gdx::ClassLibraryPtr library, const void* class_name,
                                       const void* parent_class_name,
                                       const gdx::ClassCreationInfo5* info) {
    register_extension_class("classdb_register_extension_class4", library, class_name,
                             parent_class_name, info);
}

void classdb_register_extension_class5(gdx::ClassLibraryPtr library, const void* class_name,
                                       const void* parent_class_name,
                                       const gdx::ClassCreationInfo5* info) {
    register_extension_class("classdb_register_extension_class5", library, class_name,
                             parent_class_name, info);
}

// Turns the library's description into a MethodRecord that call_with relies on. A method is
// refused when its class is unknown, its name is empty or taken, or its arguments or defaults are
// not described properly.
void classdb_register_extension_class_method(gdx::ClassLibraryPtr library, const void* class_name,
                                             const gdx::ClassMethodInfo* info) {
    const char* where = "classdb_register_extension_class_method";
    if (library != Access::library_token())
        violation(std::string(where) + ": not the library's token");
    ClassRecord* c = registered(name_text(class_name, where));
    if (c == nullptr || info == nullptr) {
        violation(std::string(where) + ": no such class");
        return;
    }
    MethodRecord m;
    m.name = name_text(info->name, where);
    if (m.name.empty() || c->method(m.name) != nullptr) {
        violation(std::string(where) + ": method '" + m.name + "' cannot be registered");
        return;
    }
    m.flags = info->method_flags;
    m.has_return = info->has_return_value != 0;
    if (m.has_return) {
        if (info->return_value_info == nullptr) {
            violation(std::string(where) + ": a result without description");
        } else {
            m.return_info = property_record(*info->return_value_info, where);
        }
        m.return_metadata = info->return_value_metadata;
    }
    // Types and metadata are read for each argument below, so both lists must be there as soon as
    // there is one argument. Without arguments, null is fine for both.
    if (info->argument_count > 0 &&
        (info->arguments_info == nullptr || info->arguments_metadata == nullptr)) {
        violation(std::string(where) + ": arguments without description");
        return;
    }
    for (std::uint32_t i = 0; i < info->argument_count; ++i) {
        m.arguments.push_back(property_record(info->arguments_info[i], where));
        m.argument_metadata.push_back(info->arguments_metadata[i]);
    }
    // Defaults belong to the last parameters, so there cannot be more of them than parameters.
    // call_with depends on this when it subtracts the two counts, which are unsigned.
    if (info->default_argument_count > info->argument_count ||
        (info->default_argument_count > 0 && info->default_arguments == nullptr)) {
        violation(std::string(where) + ": defaults that do not fit the arguments");
        return;
    }
    for (std::uint32_t i = 0; i < info->default_argument_count; ++i) {
        if (const HVar* v = live_var(info->default_arguments[i], where))
            m.defaults.push_back(to_value(*v));
    }
    m.userdata = info->method_userdata;
    m.call = info->call_func;
    m.ptrcall = info->ptrcall_func;
    if (m.call == nullptr || m.ptrcall == nullptr)
        violation(std::string(where) + ": a call path is missing");
    c->methods.push_back(std::move(m));
}

void classdb_unregister_extension_class(gdx::ClassLibraryPtr library, const void* class_name) {
    const char* where = "classdb_unregister_extension_class";
    if (library != Access::library_token())
        violation(std::string(where) + ": not the library's token");
    const std::string name = name_text(class_name, where);
    auto& classes = Access::classes();
    const auto it = std::find_if(classes.begin(), classes.end(),
                                 [&](const ClassRecord& c) { return c.name == name; });
    if (it == classes.end()) {
        violation(std::string(where) + ": '" + name + "' is not registered");
        return;
    }
    for (auto& [o, id] : st->objects) {
        // Objects point at their class record, so this has to be checked while the record still
        // exists.
        if (o->extension == &*it)
            violation(std::string(where) + ": '" + name + "' still has live objects");
    }
    // The level written here is the one being wound down, because deinitialize_levels_above lowers
    // it only after the callback. The list of events can thus be compared with the levels at which
    // classes were registered.
    Access::class_events().push_back("unregister " + name + " at " +
                                     std::to_string(Access::level()));
    classes.erase(it);
}

// --- The function table ---------------------------------------------------------------

struct Provided {
    const char* name;
    gdx::GenericFn function;
    Version since;
    Version deprecated = {0, 0, 0};  // {0, 0, 0}: not deprecated
};

template <class F>
gdx::GenericFn generic(F f) {
    return reinterpret_cast<gdx::GenericFn>(f);
}

// Each function from the version that introduced it; those that a later version
// deprecates stay, as the engine keeps them.
const std::vector<Provided>& provided() {
    constexpr Version v4_1{4, 1, 0}, v4_2{4, 2, 0}, v4_3{4, 3, 0}, v4_4{4, 4, 0}, v4_5{4, 5, 0},
        v4_6{4, 6, 0};
    static const std::vector<Provided> table = {
        {"get_godot_version", generic(&get_godot_version), v4_1, v4_5},
        {"get_godot_version2", generic(&get_godot_version2), v4_5},
        {"print_error", generic(&print_error), v4_1},
        {"mem_alloc", generic(&mem_alloc), v4_1, v4_6},
        {"mem_free", generic(&mem_free), v4_1, v4_6},
        {"variant_new_copy", generic(&variant_new_copy), v4_1},
        {"variant_new_nil", generic(&variant_new_nil), v4_1},
        {"variant_destroy", generic(&variant_destroy), v4_1},
        {"variant_get_type", generic(&variant_get_type), v4_1},
        {"get_variant_from_type_constructor", generic(&get_variant_from_type_constructor), v4_1},
        {"get_variant_to_type_constructor", generic(&get_variant_to_type_constructor), v4_1},
        {"variant_get_ptr_constructor", generic(&variant_get_ptr_constructor), v4_1},
        {"variant_get_ptr_destructor", generic(&variant_get_ptr_destructor), v4_1},
        {"variant_get_ptr_builtin_method", generic(&variant_get_ptr_builtin_method), v4_1},
        {"string_new_with_latin1_chars", generic(&string_new_with_latin1_chars), v4_1},
        {"string_new_with_utf8_chars_and_len2", generic(&string_new_with_utf8_chars_and_len2),
         v4_3},
        {"string_name_new_with_latin1_chars", generic(&string_name_new_with_latin1_chars), v4_2},
        {"packed_byte_array_operator_index", generic(&packed_byte_array_operator_index), v4_1},
        {"packed_byte_array_operator_index_const", generic(&packed_byte_array_operator_index_const),
         v4_1},
        {"packed_int32_array_operator_index", generic(&packed_int32_array_operator_index), v4_1},
        {"packed_float32_array_operator_index", generic(&packed_float32_array_operator_index),
         v4_1},
        {"packed_vector3_array_operator_index_const",
         generic(&packed_vector3_array_operator_index_const), v4_1},
        {"dictionary_operator_index", generic(&dictionary_operator_index), v4_1},
        {"classdb_construct_object2", generic(&classdb_construct_object2), v4_4},
        {"classdb_get_method_bind", generic(&classdb_get_method_bind), v4_1},
        {"object_method_bind_ptrcall", generic(&object_method_bind_ptrcall), v4_1},
        {"object_set_instance", generic(&object_set_instance), v4_1},
        {"object_destroy", generic(&object_destroy), v4_1},
        {"classdb_register_extension_class4", generic(&classdb_register_extension_class4), v4_4,
         v4_5},
        {"classdb_register_extension_class5", generic(&classdb_register_extension_class5), v4_5},
        {"classdb_register_extension_class_method",
         generic(&classdb_register_extension_class_method), v4_1},
        {"classdb_unregister_extension_class", generic(&classdb_unregister_extension_class), v4_1},
    };
    return table;
}

// Handed to the library's entry function. Each request is logged before the search, so the list
// shows found and unknown names alike.
gdx::GenericFn get_proc_address(const char* name) {
    if (current == nullptr || name == nullptr) return nullptr;
    Access::requested(name);
    for (const Provided& p : provided()) {
        // A function newer than the emulated version is treated as if it did not exist. An Engine
        // of 4.4 refuses get_godot_version2, while one of 4.5 provides it and also answers
        // get_godot_version, noting that request as deprecated.
        if (std::strcmp(p.name, name) == 0 && version_at_least(Access::version(), p.since)) {
            if (p.deprecated.major != 0 && version_at_least(Access::version(), p.deprecated))
                Access::deprecated(DeprecatedRequest{name, p.deprecated});
            return p.function;
        }
    }
    // The engine answers an unknown name with an error of its own.
    Access::unavailable(name);
    Access::printed(
        PrintedError{std::string("Attempt to get non-existent interface function: '") + name + "'.",
                     "get_interface_function", "", 0});
    return nullptr;
}

}  // namespace

// ===================================================================================
// The Engine.
// ===================================================================================

namespace {

// Native storage of one pointer-call argument or result.
struct NativeSlot {
    alignas(8) std::uint8_t bytes[16] = {};
};

bool numeric_value(const Value& v) {
    return v.type == Value::Type::boolean || v.type == Value::Type::integer ||
           v.type == Value::Type::real;
}

double value_number(const Value& v) {
    if (v.type == Value::Type::boolean) return v.boolean ? 1.0 : 0.0;
    if (v.type == Value::Type::integer) return static_cast<double>(v.integer);
    return v.real;
}

Value::Type packed_value_type(std::int32_t t) {
    switch (t) {
        case gdx::type_packed_byte_array: return Value::Type::bytes;
        case gdx::type_packed_int32_array: return Value::Type::int32s;
        case gdx::type_packed_float32_array: return Value::Type::float32s;
        default: return Value::Type::vector3s;
    }
}

// The native form of an argument of the declared type, as a typed script hands it.
bool make_native(const Value& v, gdx::VariantType type, NativeSlot& slot, std::string& why) {
    switch (type) {
        case gdx::type_bool: {
            if (!numeric_value(v)) break;
            const bool b = value_number(v) != 0.0;
            std::memcpy(slot.bytes, &b, 1);
            return true;
        }
        case gdx::type_int: {
            if (!numeric_value(v)) break;
            // An integer skips the double on its way, which would round large values.
            const std::int64_t i = v.type == Value::Type::integer
                                       ? v.integer
                                       : static_cast<std::int64_t>(value_number(v));
            std::memcpy(slot.bytes, &i, 8);
            return true;
        }
        case gdx::type_float: {
            if (!numeric_value(v)) break;
            const double f = value_number(v);
            std::memcpy(slot.bytes, &f, 8);
            return true;
        }
        case gdx::type_vector3:
            if (v.type != Value::Type::vector3) break;
            std::memcpy(slot.bytes, v.vec.data(), 12);
            return true;
        default:
            if (is_packed(type) && v.type == packed_value_type(type)) {
                set_packed(slot.bytes, packed_from_value(v));
                return true;
            }
            break;
    }
    why = std::string("a ") + type_name(v.type) + " for an argument of variant type " +
          std::to_string(type);
    return false;
}

// Gives back what make_native or init_result put into the slot. Numbers and vectors own nothing
// and are passed over. It goes by what the slot holds at that time, so an array the method
// unshared or replaced is released correctly.
void destroy_native(gdx::VariantType type, NativeSlot& slot) {
    if (is_packed(type)) {
        if (HPacked* p = packed_of(slot.bytes, type, "argument")) release(p);
    } else if (type == gdx::type_dictionary || type == gdx::type_array ||
               type == gdx::type_string) {
        if (Heap* h = live<Heap>(slot_heap(slot.bytes), kind_of_type(type), "result")) release(h);
    }
}

// A live value of the result type, as the engine prepares one for a pointer call.
bool init_result(gdx::VariantType type, NativeSlot& slot) {
    switch (type) {
        case gdx::type_nil:
        case gdx::type_bool:
        case gdx::type_int:
        case gdx::type_float: return true;
        case gdx::type_dictionary:
            construct_default<gdx::type_dictionary>(slot.bytes, nullptr);
            return true;
        case gdx::type_array: construct_default<gdx::type_array>(slot.bytes, nullptr); return true;
        case gdx::type_string:
            construct_default<gdx::type_string>(slot.bytes, nullptr);
            return true;
        default:
            if (!is_packed(type) || element_size(type) == 0) return false;
            set_packed(slot.bytes, new_packed(type));
            return true;
    }
}

// Yields an independent copy and leaves the slot as it is; destroy_native still has to follow. A
// result that is no longer live is reported and read as nil.
Value read_result(gdx::VariantType type, const NativeSlot& slot) {
    switch (type) {
        case gdx::type_bool: {
            bool b = false;
            std::memcpy(&b, slot.bytes, 1);
            return Value::of_bool(b);
        }
        case gdx::type_int: {
            std::int64_t i = 0;
            std::memcpy(&i, slot.bytes, 8);
            return Value::of_int(i);
        }
        case gdx::type_float: {
            double f = 0.0;
            std::memcpy(&f, slot.bytes, 8);
            return Value::of_float(f);
        }
        case gdx::type_dictionary:
        case gdx::type_array:
        case gdx::type_string: {
            Heap* h = live<Heap>(slot_heap(slot.bytes), kind_of_type(type), "result");
            if (h == nullptr) return Value{};
            HVar v;
            v.type = type;
            v.heap = h;
            return to_value(v);
        }
        default:
            if (HPacked* p = packed_of(slot.bytes, type, "result")) return packed_value(*p);
            return Value{};
    }
}

}  // namespace

// Searches by name alone, which is unambiguous because registration refuses a second method of the
// same name.
const MethodRecord* ClassRecord::method(const std::string& n) const {
    for (const MethodRecord& m : methods) {
        if (m.name == n) return &m;
    }
    return nullptr;
}

std::string LiveCounts::describe() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%zu strings, %zu string names, %zu dictionaries, %zu arrays, %zu packed arrays, "
                  "%zu objects, "
                  "%zu memory blocks",
                  strings, string_names, dictionaries, arrays, packed_arrays, objects,
                  memory_blocks);
    return text;
}

Engine::Engine(Version version) : version_(version), state_(std::make_unique<State>()) {
    // The check comes before current is touched. When it throws, no destructor runs for the new
    // Engine, and the first one goes on undisturbed.
    if (current != nullptr) throw std::logic_error("one Engine at a time");
    current = this;
    st = state_.get();
}

// The order is essential. Level callbacks and free callbacks are code inside the library, so both
// run before it is unloaded. Unloading can run the library's static destructors, which may still
// use the interface, so State and the two pointers go last.
Engine::~Engine() {
    if (level_ >= 0) deinitialize_levels();
    // Objects still alive are freed as the engine frees them at exit.
    while (!st->objects.empty()) destroy_object(st->objects.begin()->first);
#if defined(_WIN32)
    if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
#else
    if (library_ != nullptr) dlclose(library_);
#endif
    state_.reset();
    current = nullptr;
    st = nullptr;
}

bool Engine::load(const std::string& library_path, const std::string& entry_symbol) {
#if defined(_WIN32)
    // The path is UTF-8, while the narrow Windows call would read it in the system's code page.
    // With -1 as length, the count includes the closing zero, so the buffer needs no extra
    // element.
    const int n = MultiByteToWideChar(CP_UTF8, 0, library_path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, library_path.c_str(), -1, wide.data(), n);
    library_ = LoadLibraryW(wide.c_str());
    if (library_ == nullptr) {
        load_error_ =
            "cannot open " + library_path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
#else
    // RTLD_NOW resolves every function at once, so an unresolved symbol fails here with a message
    // instead of at some later call. RTLD_LOCAL keeps the library's symbols from being used to
    // resolve those of others.
    library_ = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        load_error_ = dlerror();
        return false;
    }
#endif
    auto entry = reinterpret_cast<gdx::EntryFn>(symbol(entry_symbol));
    if (entry == nullptr) {
        load_error_ = "no entry function " + entry_symbol;
        return false;
    }
    // Cleared first, so that callbacks the entry function does not fill in can be recognized as
    // null below.
    initialization_ = gdx::Initialization{};
    try {
        entry_accepted_ = entry(&get_proc_address, Access::library_token(), &initialization_) != 0;
    } catch (...) {
        violations_.emplace_back("an exception left the entry function");
        entry_accepted_ = false;
    }
    if (!entry_accepted_) {
        load_error_ = "the entry function refused the engine";
        return false;
    }
    if (initialization_.initialize == nullptr || initialization_.deinitialize == nullptr) {
        violations_.emplace_back("the entry function installed no level callbacks");
        return false;
    }
    return true;
}

void* Engine::symbol(const std::string& name) const {
    if (library_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library_), name.c_str()));
#else
    return dlsym(library_, name.c_str());
#endif
}

void Engine::initialize_levels(bool editor) {
    // Does nothing if the entry function refused or a level is already active, so a repeated call
    // does not initialize twice.
    if (!entry_accepted_ || level_ >= 0) return;
    const int top = editor ? gdx::level_editor : gdx::level_scene;
    for (int l = gdx::level_core; l <= top; ++l) {
        // Set before the callback, because the registration functions record the current level
        // with each class. An exception is noted, and the remaining levels still run.
        level_ = l;
        try {
            initialization_.initialize(initialization_.userdata,
                                       static_cast<gdx::InitializationLevel>(l));
        } catch (...) {
            violations_.emplace_back("an exception left the initialization of level " +
                                     std::to_string(l));
        }
    }
}

// Winds down everything, the core level included, by naming the level just below it as the one to
// keep.
void Engine::deinitialize_levels() { deinitialize_levels_above(gdx::level_core - 1); }

void Engine::deinitialize_levels_above(int level) {
    // Goes from the highest active level downward, the reverse of initialization. With scene (2)
    // active, a level of 1 winds down the scene level only and leaves level_ at 1, so a later call
    // continues from there.
    while (level_ > level && level_ >= gdx::level_core) {
        const int l = level_;
        try {
            initialization_.deinitialize(initialization_.userdata,
                                         static_cast<gdx::InitializationLevel>(l));
        } catch (...) {
            violations_.emplace_back("an exception left the deinitialization of level " +
                                     std::to_string(l));
        }
        // Lowered after the callback, so that unregistrations are recorded at the level they
        // belong to, and also after an exception, so that the loop ends.
        level_ = l - 1;
    }
}

const ClassRecord* Engine::find_class(const std::string& name) const {
    for (const ClassRecord& c : classes_) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Creates an object through the class's creation callback and gives it an id and one reference.
// Returns 0 for an unknown class, an exception, a null result or an object that the host did not
// construct during the call. Lesser faults in the creation are recorded, but the object is still
// returned.
ObjectId Engine::instantiate(const std::string& class_name, bool notify_postinitialize) {
    const ClassRecord* c = find_class(class_name);
    if (c == nullptr) return 0;
    st->last_constructed = nullptr;
    gdx::ObjectPtr made = nullptr;
    try {
        made = c->info.create_instance_func(c->info.class_userdata, notify_postinitialize ? 1 : 0);
    } catch (...) {
        violations_.emplace_back("an exception left the creation of a " + class_name);
        return 0;
    }
    if (made == nullptr) return 0;
    auto* o = static_cast<HObject*>(made);
    // The table lookup comes first, as the pointer may be anything the library returned. The
    // second test refuses an older object that is live but was not the last one constructed in
    // this call.
    if (st->objects.count(o) == 0 || o != st->last_constructed) {
        violations_.emplace_back("the creation of a " + class_name +
                                 " returned no object it constructed");
        return 0;
    }
    if (o->extension != c || o->instance == nullptr) {
        violations_.emplace_back("the creation of a " + class_name + " did not set its instance");
    }
    // An object made by classdb_construct_object2 hears NOTIFICATION_POSTINITIALIZE (0)
    // only from its creator, who must send it when the engine asks for it.
    const std::vector<std::int64_t> expected =
        notify_postinitialize ? std::vector<std::int64_t>{0} : std::vector<std::int64_t>{};
    // With notify_postinitialize the list must be exactly one 0, and without it empty. Sending the
    // notification twice, or without being asked, is therefore a violation as much as leaving it
    // out.
    if (o->notifications != expected) {
        violations_.emplace_back("the creation of a " + class_name + " sent " +
                                 std::to_string(o->notifications.size()) + " notifications, not " +
                                 std::to_string(expected.size()) + " NOTIFICATION_POSTINITIALIZE");
    }
    o->refs = 1;
    const ObjectId id = st->next_id++;
    st->objects[o] = id;
    st->by_id[id] = o;
    return id;
}

// Gives back one reference, and the object is destroyed when none is left. An id that is unknown
// or was already destroyed is ignored.
void Engine::release(ObjectId object) {
    const auto it = st->by_id.find(object);
    if (it == st->by_id.end()) return;
    HObject* o = it->second;
    if (--o->refs > 0) return;
    destroy_object(o);
}

CallOutcome Engine::call(ObjectId object, const std::string& method,
                         const std::vector<Value>& arguments, CallPath path) {
    return call_with(object, method, arguments, path, true);
}

gdx::CallError Engine::call_and_discard(ObjectId object, const std::string& method,
                                        const std::vector<Value>& arguments, CallPath path) {
    return call_with(object, method, arguments, path, false).error;
}

// Shared by call and call_and_discard, which differ only in whether the result is copied out. An
// unknown object, an object without an extension class and an unknown method all give the same
// error, call_invalid_method.
CallOutcome Engine::call_with(ObjectId object, const std::string& method,
                              const std::vector<Value>& arguments, CallPath path,
                              bool keep_result) {
    CallOutcome out;
    const auto it = st->by_id.find(object);
    const MethodRecord* m = nullptr;
    HObject* o = nullptr;
    if (it != st->by_id.end()) {
        o = it->second;
        if (o->extension != nullptr) m = o->extension->method(method);
    }
    if (m == nullptr) {
        out.error.error = gdx::call_invalid_method;
        return out;
    }

    // The variant path passes the arguments exactly as given. Wrong counts or types and omitted
    // defaults are for the library's own call function to deal with, which reports through
    // out.error.
    if (path == CallPath::call) {
        std::vector<HVar> args;
        args.reserve(arguments.size());
        for (const Value& v : arguments) args.push_back(from_value(v));
        std::vector<const void*> pointers;
        // The pointers are gathered in a second loop, once args no longer grows, so that they stay
        // valid through the call.
        for (const HVar& v : args) pointers.push_back(&v);
        HVar result;
        try {
            m->call(m->userdata, o->instance, pointers.data(),
                    static_cast<gdx::Int>(pointers.size()), &result, &out.error);
        } catch (...) {
            violations_.emplace_back("an exception left " + method + " through the call path");
        }
        // A result that is not a live variant is reported by live_var and then left alone, as
        // releasing it would follow a bad pointer.
        if (live_var(&result, "call result") != nullptr) {
            if (keep_result) out.result = to_value(result);
            var_destroy(result);
        }
        for (HVar& v : args) var_destroy(v);
        return out;
    }

    // The pointer path: a typed script passes every argument, the defaults included.
    std::vector<Value> full = arguments;
    const std::size_t n = m->arguments.size();
    // With three parameters and one default this is 2. Given two arguments, the loop adds
    // defaults[2 - 2] and reaches three; given one, it adds nothing, and the call fails as too few
    // with 3 expected.
    const std::size_t first_default = n - m->defaults.size();
    while (full.size() < n && full.size() >= first_default)
        full.push_back(m->defaults[full.size() - first_default]);
    if (full.size() != n) {
        out.error.error =
            full.size() > n ? gdx::call_too_many_arguments : gdx::call_too_few_arguments;
        out.error.expected = static_cast<std::int32_t>(n);
        return out;
    }
    std::vector<NativeSlot> slots(n);
    std::vector<const void*> pointers(n);
    // Counts the slots that were filled. If argument 1 is of a wrong type, made stays at 1, the
    // method is not called, and the cleanup at the end destroys slot 0 alone.
    std::size_t made = 0;
    for (; made < n; ++made) {
        std::string why;
        if (!make_native(full[made], m->arguments[made].type, slots[made], why)) {
            out.error.error = gdx::call_invalid_argument;
            out.error.argument = static_cast<std::int32_t>(made);
            out.error.expected = m->arguments[made].type;
            break;
        }
        pointers[made] = slots[made].bytes;
    }
    if (made == n) {
        NativeSlot result;
        const gdx::VariantType rtype = m->has_return ? m->return_info.type : gdx::type_nil;
        if (!init_result(rtype, result)) {
            violations_.emplace_back("a result type the host does not prepare");
        } else {
            // A method without result gets the nil variant that the engine's validated
            // call hands over in its place; it must stay untouched.
            HVar nil;
            try {
                m->ptrcall(m->userdata, o->instance, pointers.data(),
                           m->has_return ? static_cast<void*>(result.bytes) : &nil);
            } catch (...) {
                violations_.emplace_back("an exception left " + method +
                                         " through the pointer path");
            }
            if (m->has_return) {
                // The result is read before it is destroyed, and it is destroyed whether or not it
                // is wanted. Otherwise a discarded result would show up as a leak in live().
                if (keep_result) out.result = read_result(rtype, result);
                destroy_native(rtype, result);
            } else if (std::memcmp(&nil, &HVar::nil_bytes(), sizeof nil) != 0) {
                violations_.emplace_back(method + " wrote a result through the pointer path");
            }
        }
    }
    for (std::size_t i = 0; i < made; ++i) destroy_native(m->arguments[i].type, slots[i]);
    return out;
}

// The limit holds for later resizes by the library only. Arrays already larger keep their size,
// and arrays the host builds for arguments are not affected.
void Engine::limit_packed_arrays(std::size_t elements) { st->packed_limit = elements; }

// Returns a copy, which is empty both for an object that heard nothing and for an unknown id.
std::vector<std::int64_t> Engine::notifications(ObjectId object) const {
    const auto it = st->by_id.find(object);
    return it != st->by_id.end() ? it->second->notifications : std::vector<std::int64_t>{};
}

// Lists the whole table whatever the version, deprecated functions included, so a name found here
// may still be refused by an Engine of an older version.
std::vector<std::string> Engine::provided_functions() {
    std::vector<std::string> names;
    for (const Provided& p : provided()) names.emplace_back(p.name);
    return names;
}

// Counts distinct heap values and not references: an array shared by three slots is one. Empty
// names are not counted, since they have no heap value. Comparing the counts before and after an
// action shows what the library failed to give back.
LiveCounts Engine::live() const {
    LiveCounts c;
    for (Heap* h : st->heaps) {
        switch (h->kind) {
            case Kind::string: ++c.strings; break;
            case Kind::name: ++c.string_names; break;
            case Kind::dictionary: ++c.dictionaries; break;
            case Kind::array: ++c.arrays; break;
            case Kind::packed: ++c.packed_arrays; break;
        }
    }
    c.objects = st->objects.size();
    c.memory_blocks = st->blocks.size();
    return c;
}

}  // namespace gdhost
