/*
 * Exposes the methods of DrovSession to scripts and carries them out mostly by forwarding to the
 * simulation with the owned World. Commands pass their arguments straight on, while readers build
 * fresh engine containers: state goes through the StateEntry visitor, and packed arrays are sized
 * from a count before they are filled. The World is allocated and initialised in the constructor,
 * so the methods dereference world_ without a test. A failed allocation leaves a method as an
 * exception, which the binding's call entries catch.
 */
#include "drov_session.h"

#include <cstddef>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "instance_claim.h"
#include "place_queries.h"
#include "render_readout.h"
#include "session.h"
#include "state_readout.h"
#include "world.h"

namespace godot {

namespace {

// memnew takes the World from engine memory, so a member that needs stricter alignment has to fail
// the build rather than be misplaced at run time.
static_assert(alignof(drov::World) <= 16, "engine memory is 16-byte aligned");

// The length is passed along because a string_view need not end in a NUL.
String utf8(std::string_view text) {
    return String::utf8(text.data(), static_cast<std::int64_t>(text.size()));
}

Vector3 engine_vector(const drov::EngineVector& v) { return Vector3(v.x, v.y, v.z); }

drov::EngineVector simulation_vector(const Vector3& v) { return {v.x, v.y, v.z}; }

// One state entry as an engine value.
struct StateEntry {
    // Held by reference, so entries land in the caller's dictionary although the visitor is a
    // temporary and its operators are const.
    Dictionary& out;

    // The exact type of the value picks the overload. A 32-bit integer would be ambiguous between
    // the integer, double and bool forms, so it must be widened to 64 bits before it gets here.
    void operator()(std::string_view key, std::int64_t v) const { put(key, Variant(v)); }
    void operator()(std::string_view key, double v) const { put(key, Variant(v)); }
    void operator()(std::string_view key, bool v) const { put(key, Variant(v)); }
    void operator()(std::string_view key, const drov::EngineVector& v) const {
        put(key, Variant(engine_vector(v)));
    }
    void operator()(std::string_view key, const drov::EngineColor& c) const {
        put(key, Variant(Color(c.r, c.g, c.b, c.a)));
    }
    // Text has to arrive as a string_view: a bare char pointer would pick the bool overload, since
    // pointer to bool is a built-in conversion and wins over a constructor.
    void operator()(std::string_view key, std::string_view text) const {
        put(key, Variant(utf8(text)));
    }
    void operator()(std::string_view key, const drov::WeaponFlags& flags) const {
        Array weapons;
        for (bool f : flags) weapons.push_back(Variant(f));
        put(key, Variant(weapons));
    }
    void operator()(std::string_view key, const drov::LevelResult& result) const {
        Dictionary entries;
        // Key i names value i, so both tables must keep the same order, and there must be at least
        // as many values as keys.
        for (std::size_t i = 0; i < drov::kResultKeys.size(); ++i) {
            entries[Variant(drov::kResultKeys[i].data())] = Variant(result.values[i]);
        }
        put(key, Variant(entries));
    }

    // The keys are the Latin-1 texts of the read-out, each a NUL-terminated literal.
    void put(std::string_view key, const Variant& value) const { out[Variant(key.data())] = value; }
};

// The engine reports an allocation it cannot make as an error code and leaves the
// array as it was; the call then fails as for any allocation failure.
template <class Packed>
Packed sized(std::size_t count) {
    Packed array;
    if (array.resize(static_cast<std::int64_t>(count)) != 0) throw std::bad_alloc();
    return array;
}

}  // namespace

// If init_world throws, the destructor does not run for the half-built object, so the World is
// freed here before the exception goes on. teardown_world is left out on that path because
// initialisation did not finish.
DrovSession::DrovSession() : world_(memnew(drov::World)) {
    try {
        drov::init_world(*world_);
    } catch (...) {
        memdelete(world_);
        throw;
    }
}

DrovSession::~DrovSession() {
    // Teardown works on a live World, so it has to come before the memory is released.
    drov::teardown_world(*world_);
    memdelete(world_);
}

// Runs when the class is registered. The quoted names are what scripts call, so renaming one
// breaks scripts even though the C++ still compiles. Argument names follow the order of the C++
// parameters, and DEFVAL values fill the last parameters: advance may be called with seven
// arguments, leaving held and released false.
void DrovSession::_bind_methods() {
    ClassDB::bind_method(D_METHOD("claim_windows_instance"), &DrovSession::claim_windows_instance);
    ClassDB::bind_method(D_METHOD("advance", "milliseconds", "forward", "side", "fire", "jump",
                                  "yaw", "pitch", "held", "released"),
                         &DrovSession::advance, DEFVAL(false), DEFVAL(false));
    // With the default, a script call start_level(3, 1, 0, false) reaches the C++ method with
    // stage 1.
    ClassDB::bind_method(
        D_METHOD("start_level", "level", "difficulty", "upgrades", "testing", "stage"),
        &DrovSession::start_level, DEFVAL(1));
    ClassDB::bind_method(D_METHOD("set_bonus_access", "enabled"), &DrovSession::set_bonus_access);
    ClassDB::bind_method(D_METHOD("set_baby_access", "enabled"), &DrovSession::set_baby_access);
    ClassDB::bind_method(D_METHOD("set_laser_access", "enabled"), &DrovSession::set_laser_access);
    ClassDB::bind_method(D_METHOD("stop_weapon_loops"), &DrovSession::stop_weapon_loops);
    ClassDB::bind_method(D_METHOD("line_visible", "from", "to"), &DrovSession::line_visible);
    ClassDB::bind_method(D_METHOD("inspect_place", "position", "yaw", "pitch"),
                         &DrovSession::inspect_place);
    ClassDB::bind_method(D_METHOD("next_stage"), &DrovSession::next_stage);
    ClassDB::bind_method(D_METHOD("select_weapon", "index"), &DrovSession::select_weapon);
    ClassDB::bind_method(D_METHOD("restart_checkpoint"), &DrovSession::restart_checkpoint);
    ClassDB::bind_method(D_METHOD("state"), &DrovSession::state);
    ClassDB::bind_method(D_METHOD("entity_poses"), &DrovSession::entity_poses);
    ClassDB::bind_method(D_METHOD("particles"), &DrovSession::particles);
    ClassDB::bind_method(D_METHOD("drain_sounds"), &DrovSession::drain_sounds);
    ClassDB::bind_method(D_METHOD("visible_leaves"), &DrovSession::visible_leaves);
    ClassDB::bind_method(D_METHOD("flare_visibility", "legacy_positions"),
                         &DrovSession::flare_visibility);
    ClassDB::bind_method(D_METHOD("save_state"), &DrovSession::save_state);
    ClassDB::bind_method(D_METHOD("load_state", "bytes"), &DrovSession::load_state);
    ClassDB::bind_method(D_METHOD("restart"), &DrovSession::restart);
    ClassDB::bind_method(D_METHOD("set_test_invincible", "enabled"),
                         &DrovSession::set_test_invincible);
    ClassDB::bind_method(D_METHOD("set_test_unlock", "enabled"), &DrovSession::set_test_unlock);
    ClassDB::bind_method(D_METHOD("inspect_exit"), &DrovSession::inspect_exit);
    ClassDB::bind_method(D_METHOD("set_haptic_simplification", "enabled"),
                         &DrovSession::set_haptic_simplification);
}

// Does not touch world_: the claim belongs to the process, so a second session in the same process
// also gets true once the first has claimed it.
bool DrovSession::claim_windows_instance() { return drov::claim_windows_instance(); }

void DrovSession::advance(std::int32_t milliseconds, double forward, double side, bool fire,
                          bool jump, double yaw, double pitch, bool held, bool released) {
    // Setting the fields by name keeps the like-typed doubles and bools from being swapped. Values
    // go on as the script gave them, with no range check at this level.
    drov::FrameCommand c;
    c.milliseconds = milliseconds;
    c.forward = forward;
    c.side = side;
    c.fire = fire;
    c.jump = jump;
    c.yaw = yaw;
    c.pitch = pitch;
    c.held = held;
    c.released = released;
    drov::session::advance(*world_, c);
}

bool DrovSession::start_level(std::int32_t level, std::int32_t difficulty, std::int32_t upgrades,
                              bool testing, std::int32_t stage) {
    return drov::session::start_level(*world_, level, difficulty, upgrades, testing, stage);
}

void DrovSession::set_bonus_access(bool enabled) {
    drov::session::set_bonus_access(*world_, enabled);
}

void DrovSession::set_baby_access(bool enabled) {
    drov::session::set_baby_access(*world_, enabled);
}

void DrovSession::set_laser_access(bool enabled) {
    drov::session::set_laser_access(*world_, enabled);
}

void DrovSession::stop_weapon_loops() { drov::session::stop_weapon_loops(*world_); }

bool DrovSession::line_visible(const Vector3& from, const Vector3& to) {
    return drov::line_visible(*world_, simulation_vector(from), simulation_vector(to));
}

bool DrovSession::inspect_place(const Vector3& position, double yaw, double pitch) {
    return drov::inspect_place(*world_, simulation_vector(position), yaw, pitch);
}

bool DrovSession::next_stage() { return drov::session::next_stage(*world_); }

bool DrovSession::select_weapon(std::int32_t index) {
    return drov::session::select_weapon(*world_, index);
}

void DrovSession::restart_checkpoint() { drov::session::restart_checkpoint(*world_); }

Dictionary DrovSession::state() const {
    Dictionary out;
    // The read-out is a temporary that lives until the end of this statement, so views into it
    // stay valid while the visitor copies them into engine values.
    drov::visit_state(drov::read_state(*world_), StateEntry{out});
    return out;
}

PackedFloat32Array DrovSession::entity_poses() const {
    // Count and write must see the same world state, since the span handed to the writer is
    // exactly as long as the count. Nothing may advance the World between the two calls.
    const std::size_t count = drov::entity_pose_float_count(*world_);
    PackedFloat32Array out = sized<PackedFloat32Array>(count);
    // An empty array has no buffer to span, so the writer is skipped and the empty array returned.
    if (count > 0) drov::write_entity_poses(*world_, std::span<float>(out.ptrw(), count));
    return out;
}

PackedFloat32Array DrovSession::particles() const {
    // The count is in floats, not particles: if kParticleFloats were 8, ten live particles would
    // need 80 elements.
    const std::size_t count = drov::kParticleFloats * drov::live_particle_count(*world_);
    PackedFloat32Array out = sized<PackedFloat32Array>(count);
    if (count > 0) drov::write_particles(*world_, std::span<float>(out.ptrw(), count));
    return out;
}

Array DrovSession::drain_sounds() {
    Array out;
    drov::drain_sound_requests(*world_, [&](const drov::SoundRequest& r) {
        // Engine dictionaries are shared by reference, so a new one is needed per request; a
        // single reused one would make all array elements show the last sound.
        Dictionary request;
        request[Variant("name")] = Variant(utf8(r.name));
        request[Variant("volume")] = Variant(r.volume);
        request[Variant("stop")] = Variant(r.stop);
        out.push_back(Variant(request));
    });
    return out;
}

PackedInt32Array DrovSession::visible_leaves() const {
    // Follows the same count, size and fill order as entity_poses, with one 32-bit integer per
    // leaf.
    const std::size_t count = drov::visible_leaf_count(*world_);
    PackedInt32Array out = sized<PackedInt32Array>(count);
    if (count > 0) drov::write_visible_leaves(*world_, std::span<std::int32_t>(out.ptrw(), count));
    return out;
}

PackedByteArray DrovSession::flare_visibility(const PackedVector3Array& legacy_positions) {
    const auto count = static_cast<std::size_t>(legacy_positions.size());
    // The positions are converted into a vector of the simulation's own type, and the answers are
    // collected in a second vector of equal length, so byte i belongs to position i.
    std::vector<drov::EngineVector> positions(count);
    if (count > 0) {
        const Vector3* given = legacy_positions.ptr();
        for (std::size_t i = 0; i < count; ++i) positions[i] = simulation_vector(given[i]);
    }
    std::vector<std::uint8_t> seen(count);
    // A refusal gives an empty array. A script that passed positions can tell this from success by
    // the size; with no positions both cases look alike.
    if (!drov::write_flare_visibility(*world_, positions, seen)) return PackedByteArray();
    PackedByteArray out = sized<PackedByteArray>(count);
    if (count > 0) std::copy(seen.begin(), seen.end(), out.ptrw());
    return out;
}

PackedByteArray DrovSession::save_state() {
    const std::vector<std::uint8_t> bytes = drov::session::save_state(*world_);
    // The saved bytes are copied into an engine array, so the result does not depend on the local
    // vector, which ends with this call.
    PackedByteArray out = sized<PackedByteArray>(bytes.size());
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), out.ptrw());
    return out;
}

bool DrovSession::load_state(const PackedByteArray& bytes) {
    const auto count = static_cast<std::size_t>(bytes.size());
    // An empty array is passed on as an empty span, without asking for its data pointer. The
    // simulation decides what to answer, and its result is returned unchanged.
    if (count == 0) return drov::session::load_state(*world_, {});
    return drov::session::load_state(*world_, std::span<const std::uint8_t>(bytes.ptr(), count));
}

void DrovSession::restart() { drov::session::restart(*world_); }

void DrovSession::set_test_invincible(bool enabled) {
    drov::session::set_test_invincible(*world_, enabled);
}

void DrovSession::set_test_unlock(bool enabled) {
    drov::session::set_test_unlock(*world_, enabled);
}

void DrovSession::inspect_exit() { drov::session::inspect_exit(*world_); }

void DrovSession::set_haptic_simplification(bool enabled) {
    drov::session::set_haptic_simplification(*world_, enabled);
}

}  // namespace godot
