// Soak: an hour of game time per level, played at full speed the way a session is
// played. A scripted player walks every stage's route and shoots what it sees while the
// entities fight back, each level is started again once it is completed, the game is
// saved and loaded again every 30 s of game time, the player dies every two minutes
// and is restored at the checkpoint, and the sound queue is drained after every frame
// as the engine does. (The player is otherwise invincible: the walker would die far
// more often than it gets through.)
// The figures compare the first and the last five minutes: time per frame (by the wall
// clock and by the thread's processor time), heap blocks live, allocations per frame
// and the resident memory. Run it on its own (--benchmark_filter=Soak) so that the
// resident figures are its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <time.h>
#include <vector>

#include "alloc_counter.h"
#include "level_rules.h"
#include "player_damage.h"
#include "session.h"
#include "support/content_layout.h"
#include "support/route_walker.h"
#include "world.h"

namespace {

using drov::World;

constexpr std::int32_t kFrameMs = 16;
constexpr std::int64_t kGameMs = 3600 * 1000;        // an hour
constexpr std::int64_t kWindowMs = 5 * 60 * 1000;    // five minutes
constexpr std::int64_t kSaveEveryMs = 30 * 1000;     // a save and a load
constexpr std::int64_t kDieEveryMs = 2 * 60 * 1000;  // a death and the restore
constexpr std::int32_t kHuntingWeapon = 4;

// Weapons 1 to 4 and double damage: enough to get through, not enough never to die.
constexpr std::int32_t kUpgrades = (1 << static_cast<int>(drov::UpgradeBit::weapon_1)) |
                                   (1 << static_cast<int>(drov::UpgradeBit::weapon_2)) |
                                   (1 << static_cast<int>(drov::UpgradeBit::weapon_3)) |
                                   (1 << static_cast<int>(drov::UpgradeBit::weapon_4)) |
                                   (1 << static_cast<int>(drov::UpgradeBit::double_damage));

// Resident and peak resident memory of the process, in kB (Linux).
long status_kb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long value = -1;
    const std::string prefix = std::string(key) + ":";
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::string(line).rfind(prefix, 0) == 0) {
            value = std::strtol(line + prefix.size(), nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// The thread's own processor time, in microseconds: on a busy machine the wall clock
// counts the other processes' turns too.
double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

struct Window {
    double us_per_frame = 0.0;
    double cpu_us_per_frame = 0.0;
    double allocs_per_frame = 0.0;
    long live_blocks = 0;  // at its end
    long rss_kb = 0;       // at its end
};

class Soak {
public:
    explicit Soak(int level) : level_(level), layouts_(drov::test::content_layouts()) {
        w_ = drov::create_world();
        drov::session::set_bonus_access(*w_, true);
        drov::session::set_test_invincible(*w_, true);
        start();
    }

    std::vector<Window> run();

    int completions = 0;
    int deaths = 0;
    int restarts = 0;  // a walk that made no way, started over
    int saves = 0;

private:
    void start();
    void walk_stage();
    void frame();

    int level_;
    std::vector<drov::test::MapLayout> layouts_;
    std::unique_ptr<World> w_;
    std::optional<drov::test::RouteWalker> walker_;
    std::int64_t game_ms_ = 0;
};

void Soak::start() {
    if (!drov::session::start_level(*w_, level_, 1, kUpgrades, false, 1))
        throw std::runtime_error("the level did not start");
    walk_stage();
}

void Soak::walk_stage() {
    const int id = w_->level * 10 + w_->stage;
    for (const auto& l : layouts_) {
        if (l.id != id) continue;
        drov::test::WalkerOptions options;
        options.frame_ms = kFrameMs;
        options.hunt = true;
        walker_.emplace(*w_, l.route, options);
        drov::session::select_weapon(*w_, kHuntingWeapon);
        return;
    }
    throw std::runtime_error("no layout for map " + std::to_string(id));
}

void Soak::frame() {
    if (w_->health == 0) {
        // Dead: the frames count the time of death until the checkpoint restore.
        drov::FrameCommand still;
        still.milliseconds = kFrameMs;
        drov::session::advance(*w_, still);
        if (w_->health != 0) {
            ++deaths;
            drov::session::set_test_invincible(*w_, true);
            walk_stage();
        }
    } else {
        walker_->frame();
    }
    w_->sound_queue.clear();  // drained every frame, as the engine does
    game_ms_ += kFrameMs;

    if (w_->completed != 0) {
        ++completions;
        start();
    } else if (w_->stage_pending != 0) {
        drov::session::next_stage(*w_);
        walk_stage();
    } else if (!walker_->report().stuck.empty() ||
               w_->time_ms > static_cast<std::uint32_t>(w_->time_limit_s) * 2000u) {
        ++restarts;
        start();
    }
    if (game_ms_ % kDieEveryMs == 0 && w_->health != 0) {
        drov::session::set_test_invincible(*w_, false);
        drov::hurt_player(*w_, 255);
    }
    if (game_ms_ % kSaveEveryMs == 0) {
        const std::vector<std::uint8_t> bytes = drov::session::save_state(*w_);
        if (!drov::session::load_state(*w_, bytes)) throw std::runtime_error("a save was refused");
        ++saves;
    }
}

std::vector<Window> Soak::run() {
    std::vector<Window> windows;
    while (game_ms_ < kGameMs) {
        const std::size_t allocs = drov_bench_allocations();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_us();
        int frames = 0;
        const std::int64_t end = game_ms_ + kWindowMs;
        while (game_ms_ < end) {
            frame();
            ++frames;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = thread_cpu_us();
        Window win;
        win.us_per_frame = std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
        win.cpu_us_per_frame = (c1 - c0) / frames;
        win.allocs_per_frame = static_cast<double>(drov_bench_allocations() - allocs) / frames;
        win.live_blocks = static_cast<long>(drov_bench_allocations()) -
                          static_cast<long>(drov_bench_deallocations());
        win.rss_kb = status_kb("VmRSS");
        windows.push_back(win);
    }
    return windows;
}

void BM_SoakHourPerLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Soak soak(level);
        const std::vector<Window> w = soak.run();
        const Window& first = w.front();
        const Window& last = w.back();
        double slowest = 0.0;
        double fastest = 1e300;
        double slowest_cpu = 0.0;
        double fastest_cpu = 1e300;
        long most_blocks = 0;
        for (const Window& x : w) {
            slowest = std::max(slowest, x.us_per_frame);
            fastest = std::min(fastest, x.us_per_frame);
            slowest_cpu = std::max(slowest_cpu, x.cpu_us_per_frame);
            fastest_cpu = std::min(fastest_cpu, x.cpu_us_per_frame);
            most_blocks = std::max(most_blocks, x.live_blocks);
        }
        state.counters["game_h"] = static_cast<double>(kGameMs) / 3.6e6;
        state.counters["us_frame_first5min"] = first.us_per_frame;
        state.counters["us_frame_last5min"] = last.us_per_frame;
        state.counters["us_frame_slowest5min"] = slowest;
        state.counters["us_frame_fastest5min"] = fastest;
        state.counters["cpu_us_frame_first5min"] = first.cpu_us_per_frame;
        state.counters["cpu_us_frame_last5min"] = last.cpu_us_per_frame;
        state.counters["cpu_us_frame_slowest5min"] = slowest_cpu;
        state.counters["cpu_us_frame_fastest5min"] = fastest_cpu;
        state.counters["allocs_frame_first"] = first.allocs_per_frame;
        state.counters["allocs_frame_last"] = last.allocs_per_frame;
        state.counters["live_blocks_first"] = static_cast<double>(first.live_blocks);
        state.counters["live_blocks_last"] = static_cast<double>(last.live_blocks);
        state.counters["live_blocks_most"] = static_cast<double>(most_blocks);
        state.counters["rss_kB_first"] = static_cast<double>(first.rss_kb);
        state.counters["rss_kB_last"] = static_cast<double>(last.rss_kb);
        state.counters["peak_rss_kB"] = static_cast<double>(status_kb("VmHWM"));
        state.counters["completions"] = soak.completions;
        state.counters["deaths"] = soak.deaths;
        state.counters["restarts"] = soak.restarts;
        state.counters["saves"] = soak.saves;
    }
}
BENCHMARK(BM_SoakHourPerLevel)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
    ->Arg(9)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
