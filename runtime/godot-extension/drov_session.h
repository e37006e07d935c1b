#pragma once
// DrovSession: the engine class through which the game's scripts create, drive and
// read one game session. It owns one World for its whole life; every method acts on
// it and only converts between engine values and the simulation's own.

#include <cstdint>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float32_array.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/packed_vector3_array.hpp>
#include <godot_cpp/variant/vector3.hpp>

namespace drov {
struct World;
}

namespace godot {

class DrovSession : public RefCounted {
    GDCLASS(DrovSession, RefCounted)

protected:
    static void _bind_methods();

public:
    DrovSession();
    ~DrovSession();

    bool claim_windows_instance();
    void advance(std::int32_t milliseconds, double forward, double side, bool fire, bool jump,
                 double yaw, double pitch, bool held, bool released);
    bool start_level(std::int32_t level, std::int32_t difficulty, std::int32_t upgrades,
                     bool testing, std::int32_t stage);
    void set_bonus_access(bool enabled);
    void set_baby_access(bool enabled);
    void set_laser_access(bool enabled);
    void stop_weapon_loops();
    bool line_visible(const Vector3& from, const Vector3& to);
    bool inspect_place(const Vector3& position, double yaw, double pitch);
    bool next_stage();
    bool select_weapon(std::int32_t index);
    void restart_checkpoint();
    Dictionary state() const;
    PackedFloat32Array entity_poses() const;
    PackedFloat32Array particles() const;
    Array drain_sounds();
    PackedInt32Array visible_leaves() const;
    PackedByteArray flare_visibility(const PackedVector3Array& legacy_positions);
    PackedByteArray save_state();
    bool load_state(const PackedByteArray& bytes);
    void restart();
    void set_test_invincible(bool enabled);
    void set_test_unlock(bool enabled);
    void inspect_exit();
    void set_haptic_simplification(bool enabled);

private:
    drov::World* world_ = nullptr;
};

}  // namespace godot
