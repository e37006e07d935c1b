/*
 * Describes the built-in maps as rooms, corridors and route points in world units, one function
 * per map, and pairs each plan with the node and leaf counts the BSP builder has to meet.
 * design_maps walks the table of maps in order, hands a fresh MapPlan to the matching function,
 * finishes it and appends it to the result. A later stage of a level copies the exit room of the
 * stage before it and starts its route at the point where that stage's route ended. Those
 * rectangles and points are repeated as plain numbers in both functions, so moving an exit room
 * means changing both. A stage must also come after its predecessor in the table.
 */
#include "maps.h"

#include <string>

namespace gen {

namespace {

// room() takes a height above the floor, not the level of the ceiling: map 11's start room, with
// its floor at -254, gets its ceiling at 66. platform() and ramp_block() take the ceiling level
// itself.
constexpr int kRoomHeight = 320;

using Plans = std::vector<MapDesign>;

// Finds an earlier map for a stage that copies from it. design_maps appends a map only after
// finish(), so the plan returned here already has its grid. The reference stays valid while the
// list grows, because the plan is held through a pointer and does not move with its MapDesign. An
// id not yet in the list ends in fail().
const MapPlan& plan_of(const Plans& done, int id) {
    for (const MapDesign& d : done)
        if (d.entry.id == id) return *d.plan;
    fail("map " + std::to_string(id) + " is not laid out yet");
}

// Level 1: from the start in the east (x > 480) through the middle band, whose two
// halves (z >= -32 and z < -32) both hold a room, to the exit in the west.
//
// The first leaves of the map (the first cells of the half z >= -32) are a guard post
// off the north middle room: a lit booth at the west end of a long gallery, which
// ends in a vestibule that opens north to the room, and behind the gallery's north
// wall a dark service passage from the vestibule back to a dark store beside the
// booth. Cuts along the gallery make the cells of the gallery and of the passage
// alternate in the leaf order; the booth sees down the gallery into the vestibule,
// and nothing of the passage, the store or the room.
void map11(MapPlan& p) {
    const int s = p.room("start", 3328, -928, 3904, -352, -254, kRoomHeight);
    const int r1 = p.room("hall", 2112, -1024, 2880, -256, -254, kRoomHeight);
    const int r2 = p.room("east", 1024, -896, 1664, -256, -206, kRoomHeight);
    const int r3 = p.room("south middle", -704, -832, 448, -160, -158, kRoomHeight);
    const int r4 = p.room("north middle", -704, 320, 448, 960, -158, kRoomHeight);
    const int t = p.room("patrol", -2592, -576, -1856, 672, -260, kRoomHeight);
    const int e = p.room("exit", -4224, 576, -3584, 1216, 224, kRoomHeight);

    constexpr int kPost = 256;  // the post's ceilings: 256 above the floor, 288 in the gallery
    // The post's rooms touch edge to edge with no corridors between them. The booth's floor lies
    // 16 above the landing's, -142 against -158. One tile of solid wall, z 128 to 160, separates
    // booth from store and gallery from passage; both strands meet again only in the vestibule,
    // which spans z 0 to 224. None of these rooms is a host, so no entities are placed in them.
    const int booth = p.room("booth", -960, 0, -896, 128, -142, kPost, false);
    const int landing = p.room("landing", -896, 0, -832, 128, -158, kPost + 32, false);
    const int gallery = p.room("gallery", -832, 0, 64, 128, -158, kPost + 32, false);
    const int vestibule = p.room("vestibule", 64, 0, 192, 224, -158, kPost + 32, false);
    const int store = p.room("store", -960, 160, -896, 224, -158, kPost, false);
    const int passage = p.room("service passage", -896, 160, 64, 224, -158, kPost, false);
    // Zones may touch only where they are related, so each shared edge inside the post is declared
    // here. Gallery and passage are left unrelated, since the wall keeps them apart.
    p.relate(booth, landing);
    p.relate(landing, gallery);
    p.relate(gallery, vestibule);
    p.relate(store, passage);
    p.relate(passage, vestibule);
    // Longer than any cell of the map, so each cell of the zones in the next loop stays a single
    // leaf. With 64 instead, the landing, 64 by 128 units, keeps two leaves, and the passage, 960
    // units long, keeps fifteen over its cells.
    const int big = 1 << 20;
    for (int z : {booth, gallery, vestibule, store}) p.fix_leaves(z, big);
    p.fix_leaves(landing, 64);
    p.fix_leaves(passage, 64);
    p.light(booth, 63, 51, 6);
    p.light(landing, 54, 44, 5);
    p.light(store, 0, 0, 0);
    p.light(passage, 0, 0, 0);
    // This cut has to come first. It parts the post, which ends at z = 224, from the north middle
    // room, which begins at z = 320. The cuts along x below reach only to z = 256 and apply only
    // to a rectangle lying wholly inside their extent, so without this line they would not take
    // hold.
    p.bsp_cut({2, 256, -960, -32, 480, 1 << 20});
    // The lines at -896, -832, 64 and 192 fall on the edges of landing, gallery and vestibule;
    // -512 and -64 divide the gallery and the passage beside it into three stretches. Moving one
    // of those rooms means moving its line too.
    for (int x : {-896, -832, -512, -64, 64, 192}) p.bsp_cut({1, x, -960, -32, 480, 256});

    const int c1 = p.corridor(s, r1, {{3328, -640}, {2880, -640}});
    const int c2 = p.corridor(r1, r2, {{2112, -640}, {1664, -640}});
    const int c3 = p.corridor(r2, r3, {{1024, -576}, {448, -576}});
    const int c4 = p.corridor(r3, r4, {{384, -160}, {384, 320}});
    // Only 64 wide: with x = 160 as its middle line it covers 128 to 192 and ends flush with the
    // vestibule's east edge, where the default 128 would stick out. It is not part of the stage
    // route, so its id is not kept.
    p.corridor(vestibule, r4, {{160, 224}, {160, 320}}, 64);
    const int c5 = p.corridor(r4, t, {{-704, 512}, {-1856, 512}});
    // The longest climb of the map, from -260 to 224: 484 units make 20 ramp tiles of 24 and one
    // step of 4. The ramps take 640 of the 992 units between the rooms. When a floor height or a
    // gap changes, the straight parts must still be long enough for the ramps.
    const int c6 = p.corridor(t, e, {{-2592, 608}, {-3584, 608}});
    p.require_open(-3808, 240, 736);
    // Route calls append in the order the player walks: a point in the start room, the corridors
    // from first to last, then a point in the exit room. Heights are left out because they come
    // from the grid once it is painted.
    p.route_point(3632, -640);
    p.route_through({c1, c2, c3, c4, c5, c6});
    p.route_point(-3904, 896);
}

// Level 2, stage 1: north to south, up to the exit room with the lift shared with
// stage 2.
void map21(MapPlan& p) {
    const int s = p.room("start", 320, 3072, 960, 3712, -1201, kRoomHeight);
    const int r1 = p.room("north hall", 192, 1664, 1088, 2560, -1201, kRoomHeight);
    const int r2 = p.room("crossing", 256, -256, 1280, 768, -1105, kRoomHeight);
    const int r3 = p.room("south hall", 1280, -2304, 2304, -1280, -961, kRoomHeight);
    const int e = p.room("lift hall", 1696, -4288, 2464, -3520, -844, 480);
    const int c1 = p.corridor(s, r1, {{640, 3072}, {640, 2560}});
    const int c2 = p.corridor(r1, r2, {{640, 1664}, {640, 768}});
    const int c3 = p.corridor(r2, r3, {{1024, -256}, {1024, -768}, {1792, -768}, {1792, -1280}});
    // The rise of 117 units, from -961 to -844, becomes four ramp tiles of 24 and one step of 21.
    const int c4 = p.corridor(r3, e, {{1792, -2304}, {1792, -3520}});
    p.route_point(640, 3388);
    p.route_through({c1, c2, c3, c4});
    p.route_point(2080, -3888);
}

// Level 2, stage 2: from the lift hall north past the patrol room, far west to the
// hall with the two lamps, and back east to the exit.
void map22(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, 1696, -4288, 2464, -3520);
    const int s = p.room("start", 960, -4224, 1600, -3584, -737, kRoomHeight, false);
    const int t = p.room("patrol", 928, -1856, 1952, -1568, -866, kRoomHeight);
    const int r1 = p.room("store", 896, -832, 1984, 256, -770, kRoomHeight);
    const int r2 = p.room("yard", 896, 1152, 1984, 1920, -674, kRoomHeight);
    const int w = p.room("lamp hall", -4160, 2176, -2688, 2688, -608, kRoomHeight);
    const int e = p.room("exit", 896, 2688, 1856, 3328, -422, kRoomHeight);
    // The patrol room lies 22 units below the copied hall, less than one ramp tile, so this
    // corridor needs a single step and no ramp.
    const int c1 = p.corridor(a, t, {{2048, -3552}, {2048, -2688}, {1440, -2688}, {1440, -1856}});
    const int c2 = p.corridor(t, r1, {{1440, -1568}, {1440, -832}});
    const int c3 = p.corridor(r1, r2, {{1440, 256}, {1440, 1152}});
    const int c4 = p.corridor(r2, w, {{896, 1536}, {-1536, 1536}, {-1536, 2432}, {-2688, 2432}});
    const int c5 = p.corridor(w, e, {{-3424, 2688}, {-3424, 3008}, {896, 3008}});
    // The start room lies 107 units above the hall, which takes four ramp tiles, 128 units of
    // length, and a step of 11. The gap between the two rooms is only 96 units, so the corridor
    // leaves through the far side and loops round into the hall. It serves the restart way alone
    // and is not in the stage route.
    const int back = p.corridor(s, a, {{1280, -3584}, {1280, -3392}, {1760, -3392}, {1760, -3520}});
    p.require_open(-4000, -576, 2430);
    p.require_open(-2841, -576, 2430);
    p.require_open(1200, -421, 3006);
    p.route_point(2080, -3888);
    p.route_through({c1, c2, c3, c4, c5});
    p.route_point(1440, 3007);
    p.restart_through({back});
}

// Level 3, stage 1: down from the start through three rooms to the exit room,
// shared with stage 2.
void map31(MapPlan& p) {
    const int s = p.room("start", -1088, -320, -448, 320, -487, kRoomHeight);
    const int r1 = p.room("west room", -2304, -512, -1408, 384, -487, kRoomHeight);
    const int r2 = p.room("lower room", -2304, -2048, -1280, -1152, -631, kRoomHeight);
    const int r3 = p.room("east room", 0, -2048, 1024, -1152, -727, kRoomHeight);
    const int e = p.room("exit hall", -1536, -3776, -256, -2496, -897, 480);
    const int c1 = p.corridor(s, r1, {{-1088, 0}, {-1408, 0}});
    const int c2 = p.corridor(r1, r2, {{-1856, -512}, {-1856, -1152}});
    const int c3 = p.corridor(r2, r3, {{-1280, -1600}, {0, -1600}});
    // The bend leads round to the east side of the exit hall. The drop of 170 units takes seven
    // ramp tiles and a step of 2.
    const int c4 = p.corridor(r3, e, {{512, -2048}, {512, -3136}, {-256, -3136}});
    p.route_point(-762, -16);
    p.route_through({c1, c2, c3, c4});
    p.route_point(-896, -3136);
}

// Enters through the copied exit hall of map 31 and goes down by four corridors to the exit. The
// first is level; the next two drop 288 units each, which is exactly 12 ramp tiles or 384 units of
// length. The start room stands 64 units east of the hall at the same floor, so the way back is a
// short level passage.
void map32(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, -1536, -3776, -256, -2496);
    const int s = p.room("start", -192, -3392, 320, -2880, -897, kRoomHeight, false);
    const int r1 = p.room("north room", -1408, -2048, -384, -1152, -897, kRoomHeight);
    const int r2 = p.room("deep room", -1024, 0, 0, 1024, -1185, kRoomHeight);
    const int r3 = p.room("cellar", 1280, -512, 2304, 512, -1473, kRoomHeight);
    const int e = p.room("exit", 3456, -192, 4224, 576, -1778, kRoomHeight);
    const int c1 = p.corridor(a, r1, {{-896, -2496}, {-896, -2048}});
    const int c2 = p.corridor(r1, r2, {{-640, -1152}, {-640, 0}});
    const int c3 = p.corridor(r2, r3, {{0, 256}, {1280, 256}});
    const int c4 = p.corridor(r3, e, {{2304, 192}, {3456, 192}});
    const int back = p.corridor(s, a, {{-192, -3136}, {-256, -3136}});
    p.require_open(3840, -1776, 64);
    p.route_point(-896, -3136);
    p.route_through({c1, c2, c3, c4});
    p.route_point(3840, 192);
    p.restart_through({back});
}

// Used by the three stages of level 4 for most of their rooms. The start rooms of maps 42 and 43
// and the bottom hall keep kRoomHeight, and the lift hall has 576.
constexpr int kLevel4Height = 448;

// A descent from -449 to -1641 in four corridors. The bends let each one meet its room at a right
// angle and give the ramps length: the last drops 424 units, which is 17 ramp tiles, or 544 units
// along the floor, and a step of 16.
void map41(MapPlan& p) {
    const int s = p.room("start", 352, -4224, 992, -3584, -449, kLevel4Height);
    const int r1 = p.room("gate room", -512, -2560, 512, -1536, -641, kLevel4Height);
    const int r2 = p.room("west room", -2304, -1024, -1280, 0, -929, kLevel4Height);
    const int r3 = p.room("low room", -1024, 512, 0, 1536, -1217, kLevel4Height);
    const int e = p.room("lift hall", -2880, 2240, -2112, 3264, -1641, 576);
    const int c1 = p.corridor(s, r1, {{672, -3584}, {672, -3072}, {0, -3072}, {0, -2560}});
    const int c2 = p.corridor(r1, r2, {{-512, -2048}, {-1792, -2048}, {-1792, -1024}});
    const int c3 = p.corridor(r2, r3, {{-1280, -512}, {-512, -512}, {-512, 512}});
    const int c4 = p.corridor(r3, e, {{-1024, 1024}, {-1664, 1024}, {-1664, 2624}, {-2112, 2624}});
    p.route_point(672, -3904);
    p.route_through({c1, c2, c3, c4});
    p.route_point(-2488, 2616);
}

// Goes on down from the lift hall of map 41 to -3393. The steepest demand is the way from pump
// room to deep store: 576 units need 24 ramp tiles, or 768 units of straight floor, out of a
// corridor 1,920 units long. The start room lies exactly one ramp tile, 24 units, below the copied
// hall.
void map42(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, -2880, 2240, -2112, 3264);
    const int s = p.room("start", -2048, 2368, -1536, 2880, -1665, kRoomHeight, false);
    const int r1 = p.room("landing", -3072, 512, -2048, 1536, -1641, kLevel4Height);
    const int r2 = p.room("shaft room", -1024, 512, 0, 1536, -2025, kLevel4Height);
    const int r3 = p.room("pump room", 512, -1024, 1536, 0, -2409, kLevel4Height);
    const int r4 = p.room("deep store", 2304, 128, 3328, 1152, -2985, kLevel4Height);
    const int e = p.room("bottom hall", 2400, -1920, 3168, -1152, -3393, kRoomHeight);
    const int c1 = p.corridor(a, r1, {{-2560, 2240}, {-2560, 1536}});
    const int c2 = p.corridor(r1, r2, {{-2048, 1024}, {-1024, 1024}});
    const int c3 = p.corridor(r2, r3, {{0, 1024}, {1024, 1024}, {1024, 0}});
    const int c4 = p.corridor(r3, r4, {{1536, -512}, {2048, -512}, {2048, 640}, {2304, 640}});
    const int c5 = p.corridor(r4, e, {{2784, 128}, {2784, -1152}});
    const int back = p.corridor(s, a, {{-1792, 2880}, {-1792, 3072}, {-2112, 3072}});
    p.route_point(-2488, 2616);
    p.route_through({c1, c2, c3, c4, c5});
    p.route_point(2784, -1536);
    p.restart_through({back});
}

// Nearly level after the copied bottom hall: the drops are 0, 48 and 52 units. The larger
// difference is on the restart way, where the start room lies 152 units below the hall; six ramp
// tiles and a step of 8 fit into its 320 units of length.
void map43(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, 2400, -1920, 3168, -1152);
    const int s = p.room("start", 2496, -2880, 3072, -2240, -3545, kRoomHeight, false);
    const int r1 = p.room("sump", 768, -2048, 1792, -1024, -3393, kLevel4Height);
    const int r2 = p.room("gallery", -1024, -512, 0, 512, -3441, kLevel4Height);
    const int e = p.room("exit", -2560, -256, -1536, 768, -3493, kLevel4Height);
    const int c1 = p.corridor(a, r1, {{2400, -1536}, {1792, -1536}});
    const int c2 = p.corridor(r1, r2, {{1280, -1024}, {1280, 0}, {0, 0}});
    const int c3 = p.corridor(r2, e, {{-1024, 256}, {-1536, 256}});
    const int back = p.corridor(s, a, {{2784, -2240}, {2784, -1920}});
    p.require_open(-1820, -3491, 243);
    p.route_point(2784, -1536);
    p.route_through({c1, c2, c3});
    p.route_point(-2048, 224);
    p.restart_through({back});
}

// Level 5: a climb of some 2,000 units on long ramps, past the low hall with two
// pick-ups, the walker's hall and the pick-up room, to the exit in the far west.
void map51(MapPlan& p) {
    const int s = p.room("start", 1472, 1600, 1984, 2112, -3058, kRoomHeight);
    const int h = p.room("low hall", 0, -320, 3456, 128, -3016, kRoomHeight);
    const int w = p.room("walk", 1536, -1920, 2048, -384, -2523, kRoomHeight);
    const int r = p.room("pick-up room", 1472, 640, 2048, 1088, -1955, kRoomHeight);
    const int e = p.room("exit", -3904, -2560, -3264, -1856, -1025, kRoomHeight);
    const int c1 = p.corridor(s, h, {{1984, 1856}, {2624, 1856}, {2624, 128}});
    const int c2 = p.corridor(h, w, {{3200, -320}, {3200, -1152}, {2048, -1152}});
    // A tile column can hold only one open interval, so corridors cannot pass over or under a
    // room. The low hall, x 0 to 3456, lies between the walk and the pick-up room, and this
    // corridor goes round its west end at x = -448.
    const int c3 = p.corridor(w, r, {{1536, -1664}, {-448, -1664}, {-448, 864}, {1472, 864}});
    // Runs farther out than the corridor before it, turning at z = 1344 and x = -1280, so that the
    // two do not meet. It climbs 930 units, which is 38 ramp tiles, or 1,216 units of length, and
    // a step of 18.
    const int c4 = p.corridor(
        r, e, {{1760, 1088}, {1760, 1344}, {-1280, 1344}, {-1280, -2208}, {-3264, -2208}});
    p.require_open(-3576, -960, -1952);
    p.route_point(1720, 1816);
    p.route_through({c1, c2, c3, c4});
    p.route_point(-3592, -2272);
}

// A straight run along z with one change of level: from the long hall at -549 to the court at
// -583, 34 units, made of one ramp tile and a step of 10.
void map61(MapPlan& p) {
    const int s = p.room("start", 192, -5504, 832, -4864, -549, kRoomHeight);
    const int r1 = p.room("long hall", -256, -4224, 1280, -3200, -549, kRoomHeight);
    const int r2 = p.room("court", 0, -2752, 1024, -2048, -583, kRoomHeight);
    const int e = p.room("exit hall", 448, -1760, 1248, -992, -583, kRoomHeight);
    const int c1 = p.corridor(s, r1, {{512, -4864}, {512, -4224}});
    const int c2 = p.corridor(r1, r2, {{512, -3200}, {512, -2752}});
    const int c3 = p.corridor(r2, e, {{832, -2048}, {832, -1760}});
    p.route_point(502, -5165);
    p.route_through({c1, c2, c3});
    p.route_point(845, -1371);
}

// From the copied exit hall through three rooms going west, each 144 units or six ramp tiles below
// the last. The start room lies 9 units below the copied hall, so its corridor has just a step.
void map62(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, 448, -1760, 1248, -992);
    const int s = p.room("start", -896, -1696, -320, -1120, -592, kRoomHeight, false);
    const int r1 = p.room("north room", 256, -256, 1280, 768, -583, kRoomHeight);
    const int r2 = p.room("middle room", -2304, -256, -1280, 768, -727, kRoomHeight);
    const int r3 = p.room("west room", -4096, -256, -3072, 768, -871, kRoomHeight);
    const int e = p.room("exit hall", -5376, -1984, -4608, -1216, -1001, kRoomHeight);
    const int c1 = p.corridor(a, r1, {{832, -992}, {832, -256}});
    const int c2 = p.corridor(r1, r2, {{256, 256}, {-1280, 256}});
    const int c3 = p.corridor(r2, r3, {{-2304, 256}, {-3072, 256}});
    const int c4 = p.corridor(r3, e, {{-3584, -256}, {-3584, -608}, {-4992, -608}, {-4992, -1216}});
    const int back = p.corridor(s, a, {{-320, -1408}, {448, -1408}});
    p.route_point(845, -1371);
    p.route_through({c1, c2, c3, c4});
    p.route_point(-4982, -1605);
    p.restart_through({back});
}

// The side room hangs off the fire room by a corridor of its own that the stage route leaves out;
// as a host room it still needs that link, or path_to would find no way to it. The corridor to the
// exit goes east of the one that reaches the fire room, at x = 640 against -512, so they do not
// cross.
void map63(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, -5376, -1984, -4608, -1216);
    const int s = p.room("start", -5248, -2624, -4736, -2080, -972, kRoomHeight, false);
    const int r1 = p.room("west room", -5504, -512, -4480, 512, -1001, kRoomHeight);
    const int r2 = p.room("middle room", -3072, -512, -2048, 512, -1001, kRoomHeight);
    const int r3 = p.room("fire room", 0, 1536, 1280, 2560, -953, kRoomHeight);
    const int r5 = p.room("side room", 1792, 1536, 3072, 2560, -953, kRoomHeight);
    const int e = p.room("exit", -2560, -2432, -1536, -1408, -1006, kRoomHeight);
    const int c1 = p.corridor(a, r1, {{-4992, -1216}, {-4992, -512}});
    const int c2 = p.corridor(r1, r2, {{-4480, 0}, {-3072, 0}});
    const int c3 = p.corridor(r2, r3, {{-2048, 256}, {-512, 256}, {-512, 2048}, {0, 2048}});
    const int c4 = p.corridor(r3, e, {{640, 1536}, {640, -1920}, {-1536, -1920}});
    p.corridor(r3, r5, {{1280, 2048}, {1792, 2048}});
    const int back = p.corridor(s, a, {{-4992, -2080}, {-4992, -1984}});
    p.require_open(624, -915, 2074);
    p.require_open(-1650, -963, -1888);
    p.route_point(-4982, -1605);
    p.route_through({c1, c2, c3, c4});
    p.route_point(-1920, -1920);
    p.restart_through({back});
}

// The route drops by 384, 384 and 480 units, which are whole ramp tiles, 16, 16 and 20, so no
// steps are left over. The two stores are dead ends at the floor level of the rooms they open
// from, reached by corridors outside the route.
void map71(MapPlan& p) {
    const int s = p.room("start", -1792, -1536, -1152, -896, -1721, kRoomHeight);
    const int r1 = p.room("north room", -1536, 512, -512, 1536, -1721, kRoomHeight);
    const int r2 = p.room("east room", 1024, 512, 2048, 1536, -2105, kRoomHeight);
    const int r3 = p.room("south room", 1024, -2560, 2048, -1536, -2489, kRoomHeight);
    const int e = p.room("exit hall", -3936, -1760, -3136, -960, -2969, kRoomHeight);
    const int c1 = p.corridor(s, r1, {{-1472, -896}, {-1472, 512}});
    const int c2 = p.corridor(r1, r2, {{-512, 1024}, {1024, 1024}});
    const int c3 = p.corridor(r2, r3, {{1536, 512}, {1536, -1536}});
    const int c4 =
        p.corridor(r3, e, {{1024, -2048}, {-2560, -2048}, {-2560, -1344}, {-3136, -1344}});
    const int r4 = p.room("upper store", -1536, 2048, -512, 3072, -1721, kRoomHeight);
    const int r5 = p.room("lower store", 2560, -2560, 3584, -1536, -2489, kRoomHeight);
    p.corridor(r1, r4, {{-1024, 1536}, {-1024, 2048}});
    p.corridor(r3, r5, {{2048, -2048}, {2560, -2048}});
    p.route_point(-1456, -1232);
    p.route_through({c1, c2, c3, c4});
    p.route_point(-3532, -1356);
}

// Level 7, stage 2: up to the boss arena, whose exit stands on a dais reached by a
// ramp along its middle.
void map72(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, -3936, -1760, -3136, -960);
    const int s = p.room("start", -3776, -2784, -3200, -2208, -2961, kRoomHeight, false);
    const int r1 = p.room("guard room", -4096, -256, -3072, 768, -2969, kRoomHeight);
    const int r2 = p.room("upper room", -1536, -256, -512, 768, -2729, kRoomHeight);
    const int arena = p.room("arena", 256, 1568, 1632, 3808, -2468, 640);
    const int dais = p.platform("dais", 544, 2464, 896, 2816, -2132, -2468 + 640, arena);
    // The ramp's foot is at x = 1344 on the arena floor, and direction -1 makes it rise toward
    // lower x. Over the 448 units to x = 896 it climbs 3 in 4, that is 336, from -2468 to -2132,
    // and so meets the dais without a step. Length, dais height and foot level must change
    // together. The ceiling is the arena's own, which leaves 304 units above the dais.
    const int ramp =
        p.ramp_block("dais ramp", 896, 2592, 1344, 2720, 1, -1, 1344, -2468, -2468 + 640, arena);
    // The two pieces are each tied to the arena by their own call, but they also touch one another
    // at x = 896, which has to be allowed separately.
    p.relate(dais, ramp);
    const int c1 = p.corridor(a, r1, {{-3520, -960}, {-3520, -256}});
    const int c2 = p.corridor(r1, r2, {{-3072, 256}, {-1536, 256}});
    const int c3 = p.corridor(r2, arena, {{-512, 512}, {-128, 512}, {-128, 2176}, {256, 2176}});
    const int r3 = p.room("south room", -1536, -1792, -512, -768, -2729, kRoomHeight);
    const int r4 = p.room("east room", 2048, 1984, 3072, 3008, -2468, kRoomHeight);
    p.corridor(r2, r3, {{-1024, -256}, {-1024, -768}});
    p.corridor(arena, r4, {{1632, 2496}, {2048, 2496}});
    const int back = p.corridor(s, a, {{-3488, -2208}, {-3488, -1760}});
    p.require_open(600, -2130, 2640);
    p.route_point(-3532, -1356);
    p.route_through({c1, c2, c3});
    // The four points lead round to the ramp. From the arena's entrance at (256, 2176) the way
    // passes the dais below its edge at z = 2464, turns beyond the ramp's foot, climbs along the
    // ramp's middle line z = 2656 and ends in the middle of the dais. A straight line from the
    // entrance would run into the dais's side, 336 units high.
    p.route_point(1440, 2400);
    p.route_point(1440, 2656);
    p.route_point(720, 2656);
    p.route_point(720, 2640);
    p.restart_through({back});
}

// Level 9 is built larger: its halls are 384 high and its corridors twice the default width.
constexpr int kHallHeight = 384;
constexpr int kWide = 256;

// The east hall is a branch off the first hall, outside the route. The route itself rises 48 units
// to the west hall, two ramp tiles, and then 35 to the exit hall, one ramp tile and a step of 11.
void map91(MapPlan& p) {
    const int s = p.room("start", 0, -6016, 768, -5248, 124, kHallHeight);
    const int r1 = p.room("first hall", -512, -4352, 1280, -2560, 124, kHallHeight);
    const int r3 = p.room("east hall", 1792, -2048, 3584, -256, 124, kHallHeight);
    const int r2 = p.room("west hall", -3328, -2048, -1536, -256, 172, kHallHeight);
    const int e = p.room("exit hall", -3072, 1280, -2048, 2304, 207, kHallHeight);
    const int c1 = p.corridor(s, r1, {{384, -5248}, {384, -4352}}, kWide);
    const int c2 = p.corridor(r1, r2, {{-512, -3456}, {-2432, -3456}, {-2432, -2048}}, kWide);
    p.corridor(r1, r3, {{1280, -3456}, {2688, -3456}, {2688, -2048}}, kWide);
    const int c3 = p.corridor(r2, e, {{-2432, -256}, {-2432, 1280}}, kWide);
    p.route_point(364, -5616);
    p.route_through({c1, c2, c3});
    p.route_point(-2600, 1800);
}

// The whole map lies at floor 207, so it has no ramps or steps. The start room shares the edge z =
// 1280 with the copied hall, from x = -3072 to -2560, and opens straight into it; the relation
// allows the contact, and no corridor is needed.
void map92(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, -3072, 1280, -2048, 2304);
    const int st = p.room("start", -3584, 768, -2560, 1280, 207, kHallHeight);
    p.relate(st, a);
    const int r1 = p.room("north hall", -1536, 1024, 256, 2816, 207, kHallHeight);
    const int r2 = p.room("middle hall", -1024, -1024, 768, 512, 207, kHallHeight);
    const int e = p.room("exit hall", 320, -2176, 1408, -1216, 207, kHallHeight);
    const int c1 = p.corridor(a, r1, {{-2048, 1792}, {-1536, 1792}}, kWide);
    const int c2 = p.corridor(r1, r2, {{-640, 1024}, {-640, 512}}, kWide);
    const int c3 = p.corridor(r2, e, {{640, -1024}, {640, -1216}}, kWide);
    p.route_point(-2600, 1800);
    p.route_through({c1, c2, c3});
    p.route_point(845, -1690);
    // An empty list, because the start room already touches the arrival area: the restart way goes
    // directly from the start point to the stage's route.
    p.restart_through({});
}

// Four equal halls in a row along z, each 24 units above the one before, so each corridor between
// them needs exactly one ramp tile. The last climbs 53 units, two ramp tiles and a step of 5. As
// in map 92, the start room adjoins the copied hall, here along x = 1408, at the same floor.
void map93(MapPlan& p, const MapPlan& prev) {
    const int a = p.copy_area(prev, 320, -2176, 1408, -1216);
    const int st = p.room("start", 1408, -2016, 1920, -960, 207, kHallHeight);
    p.relate(st, a);
    const int h1 = p.room("hall 1", 256, 0, 2304, 2048, 207, kHallHeight);
    const int h2 = p.room("hall 2", 256, 3072, 2304, 5120, 231, kHallHeight);
    const int h3 = p.room("hall 3", 256, 6144, 2304, 8192, 255, kHallHeight);
    const int h4 = p.room("hall 4", 256, 9216, 2304, 11264, 279, kHallHeight);
    const int e = p.room("exit hall", 1280, 12288, 2304, 14592, 332, kHallHeight);
    const int c1 = p.corridor(a, h1, {{832, -1216}, {832, 0}}, kWide);
    const int c2 = p.corridor(h1, h2, {{1280, 2048}, {1280, 3072}}, kWide);
    const int c3 = p.corridor(h2, h3, {{1280, 5120}, {1280, 6144}}, kWide);
    const int c4 = p.corridor(h3, h4, {{1280, 8192}, {1280, 9216}}, kWide);
    const int c5 = p.corridor(h4, e, {{1792, 11264}, {1792, 12288}}, kWide);
    p.require_open(1820, 423, 14125);
    p.route_point(845, -1690);
    p.route_through({c1, c2, c3, c4, c5});
    p.route_point(1820, 14125);
    p.restart_through({});
}

}  // namespace

// Builds the plans in the order of the table. That order matters: map 22 looks up map 21 among
// those already done, and a table that lists a stage before its predecessor ends in plan_of's
// failure.
std::vector<MapDesign> design_maps() {
    Plans out;
    for (const MapEntry& e : drov::kBuiltInMaps) {
        MapDesign d;
        d.entry = e;
        d.plan = std::make_unique<MapPlan>(e.id, e.start, e.exit, e.large);
        d.spec.nodes = e.nodes;
        d.spec.leaves = e.leaves;
        // Only one map is built to a given depth; 0 goes to the others. main then checks that this
        // map reaches kDeepestPath and that no other does.
        d.spec.exact_depth = e.id == drov::kDeepestMap ? drov::kDeepestPath : 0;
        d.spec.min_slice = e.large ? 4 : 8;
        MapPlan& p = *d.plan;
        switch (e.id) {
            case 11:
                map11(p);
                d.spec.map11_top = true;
                d.spec.region_nodes[0] = 173;
                d.spec.region_nodes[1] = 442;
                d.spec.region_nodes[2] = 800;
                d.spec.region_nodes[3] = 1375;
                break;
            case 21: map21(p); break;
            case 22: map22(p, plan_of(out, 21)); break;
            case 31: map31(p); break;
            case 32: map32(p, plan_of(out, 31)); break;
            case 41: map41(p); break;
            case 42: map42(p, plan_of(out, 41)); break;
            case 43: map43(p, plan_of(out, 42)); break;
            case 51: map51(p); break;
            case 61: map61(p); break;
            case 62: map62(p, plan_of(out, 61)); break;
            case 63: map63(p, plan_of(out, 62)); break;
            case 71: map71(p); break;
            case 72: map72(p, plan_of(out, 71)); break;
            case 91: map91(p); break;
            case 92: map92(p, plan_of(out, 91)); break;
            case 93: map93(p, plan_of(out, 92)); break;
            // A new table entry without a layout function stops the run here instead of yielding
            // an empty map.
            default: fail("no layout for map " + std::to_string(e.id));
        }
        // Must come before the append: a later stage copies open tiles from this plan, and they
        // exist only once the paints have been rasterised.
        p.finish();
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace gen
