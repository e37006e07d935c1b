// The calls a game makes every frame (advance, state, entity_poses, particles,
// drain_sounds) on the bonus level: on the World directly, and through the extension
// library as the engine calls it (the headless host on its two call paths).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "render_readout.h"
#include "session.h"
#include "state_readout.h"
#include "world.h"

namespace {

// Multiplies the frame rate into a call rate, so it has to match the number of calls in the loops
// of both BM_EngineFreeFrame and hosted_frame.
constexpr int kCallsPerFrame = 5;

// Bonus access is granted before the level starts, in the same order as in HostedSession, so both
// sides measure the same level.
std::unique_ptr<drov::World> bonus_level_world() {
    auto w = drov::create_world();
    drov::session::set_bonus_access(*w, true);
    drov::session::start_level(*w, 9, 1, 0, false, 1);
    return w;
}

// These values are repeated by position in HostedSession::frame. Change both together, or the
// direct and hosted figures describe different frames.
drov::FrameCommand walking() {
    drov::FrameCommand c;
    c.milliseconds = 16;
    c.forward = 1.0;
    c.yaw = 0.001;
    return c;
}

void rates(benchmark::State& state, int calls) {
    const auto n = static_cast<double>(state.iterations());
    // kIsRate divides the total by the elapsed time: 1,000 frames of five calls in 0.01 s give
    // 500,000 calls per second.
    state.counters["calls_per_s"] = benchmark::Counter(n * calls, benchmark::Counter::kIsRate);
}

void BM_EngineFreeFrame(benchmark::State& state) {
    auto w = bonus_level_world();
    std::vector<float> poses;
    std::vector<float> particles;
    for (auto _ : state) {
        drov::session::advance(*w, walking());
        benchmark::DoNotOptimize(drov::read_state(*w));
        // The buffers are sized anew after each advance, because a frame can change how much there
        // is to write. They live outside the loop, so their capacity is reused once it has grown.
        poses.resize(drov::entity_pose_float_count(*w));
        drov::write_entity_poses(*w, poses);
        particles.resize(drov::kParticleFloats * drov::live_particle_count(*w));
        drov::write_particles(*w, particles);
        std::size_t sounds = 0;
        drov::drain_sound_requests(*w, [&](const drov::SoundRequest&) { ++sounds; });
        benchmark::DoNotOptimize(sounds);
    }
    rates(state, kCallsPerFrame);
}
BENCHMARK(BM_EngineFreeFrame);

void BM_EngineFreeState(benchmark::State& state) {
    auto w = bonus_level_world();
    for (auto _ : state) benchmark::DoNotOptimize(drov::read_state(*w));
    rates(state, 1);
}
BENCHMARK(BM_EngineFreeState);

void BM_EngineFreeEntityPoses(benchmark::State& state) {
    auto w = bonus_level_world();
    // One sizing is enough here: the World never advances, so the float count stays the same.
    std::vector<float> poses(drov::entity_pose_float_count(*w));
    for (auto _ : state) {
        drov::write_entity_poses(*w, poses);
        benchmark::DoNotOptimize(poses.data());
    }
    rates(state, 1);
    state.counters["entities"] = static_cast<double>(w->entity_count);
}
BENCHMARK(BM_EngineFreeEntityPoses);

using gdhost::Value;

// Owns a loaded extension with one running session. Construction loads, initialises the levels,
// then instantiates; destruction goes the other way, releasing the session while the levels are
// still up.
struct HostedSession {
    gdhost::Engine engine;
    gdhost::ObjectId session = 0;
    // The arguments of "advance", matched by position: milliseconds first, forward second and yaw
    // sixth.
    std::vector<Value> frame = {
        Value::of_int(16),     Value::of_float(1.0),  Value::of_float(0.0),
        Value::of_bool(false), Value::of_bool(false), Value::of_float(0.001),
        Value::of_float(0.0),  Value::of_bool(false), Value::of_bool(false)};

    HostedSession() {
        // If loading fails, the throw leaves the constructor early and the destructor does not
        // run, so levels that were never initialised are not taken down. The engine member is
        // still destroyed.
        if (!engine.load(DROV_BENCH_EXTENSION)) throw std::runtime_error(engine.load_error());
        engine.initialize_levels();
        session = engine.instantiate("DrovSession");
        engine.call(session, "set_bonus_access", {Value::of_bool(true)});
        engine.call(session, "start_level",
                    {Value::of_int(9), Value::of_int(1), Value::of_int(0), Value::of_bool(false)});
    }
    ~HostedSession() {
        engine.release(session);
        engine.deinitialize_levels();
    }
};

// Makes the same five calls in the same order as BM_EngineFreeFrame, so the difference between the
// two is the cost of the hosted path. Loading and starting the level happen before the loop and
// are not timed.
void hosted_frame(benchmark::State& state, gdhost::CallPath path) {
    HostedSession h;
    for (auto _ : state) {
        h.engine.call_and_discard(h.session, "advance", h.frame, path);
        h.engine.call_and_discard(h.session, "state", {}, path);
        h.engine.call_and_discard(h.session, "entity_poses", {}, path);
        h.engine.call_and_discard(h.session, "particles", {}, path);
        h.engine.call_and_discard(h.session, "drain_sounds", {}, path);
    }
    rates(state, kCallsPerFrame);
}

void BM_HostFrameCall(benchmark::State& state) { hosted_frame(state, gdhost::CallPath::call); }
BENCHMARK(BM_HostFrameCall);

void BM_HostFramePtrcall(benchmark::State& state) {
    hosted_frame(state, gdhost::CallPath::ptrcall);
}
BENCHMARK(BM_HostFramePtrcall);

void hosted_one(benchmark::State& state, const char* method) {
    HostedSession h;
    // One frame is advanced first, so that the method is measured on a session that has already
    // run. The loop itself never advances.
    h.engine.call_and_discard(h.session, "advance", h.frame, gdhost::CallPath::ptrcall);
    for (auto _ : state)
        h.engine.call_and_discard(h.session, method, {}, gdhost::CallPath::ptrcall);
    rates(state, 1);
}

void BM_HostStatePtrcall(benchmark::State& state) { hosted_one(state, "state"); }
BENCHMARK(BM_HostStatePtrcall);

void BM_HostEntityPosesPtrcall(benchmark::State& state) { hosted_one(state, "entity_poses"); }
BENCHMARK(BM_HostEntityPosesPtrcall);

// With no advance between the calls, the sounds of the first frame are not replenished, so this
// mainly times the call itself.
void BM_HostDrainSoundsPtrcall(benchmark::State& state) { hosted_one(state, "drain_sounds"); }
BENCHMARK(BM_HostDrainSoundsPtrcall);

}  // namespace
