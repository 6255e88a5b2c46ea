#pragma once
// The demo data set's models, made in code: the same files content/demo/models holds as
// editable text (its sources were dumped from these), for the tests, the benchmark and the fuzz
// seeds. Three models:
// - walker.mdf: a figure of twelve joints (root, spine, chest, head, arms, hands, legs, feet;
//   the right hand is the weapon mount, flag 8) with a skinned mesh whose joint points follow
//   one joint and whose side points two; animations 0 walk (loops, root motion 1.2 forward a
//   second), 1 idle (loops, two variants of weights 1 and 3 drawn at every wrap), 2 attack (plays
//   once; its hit event at 0.5 carries command 0 with a factor 1.0 and bone 7, and holds); the
//   sword as a child on the right hand, shown by every variant.
// - sword.mdf: a mesh without skeleton.
// - block.mdf: a building block: a static mesh on a small skeleton whose door joint is flagged
//   0x8000 (the entrance), a material set textured per level, hit-box and footprint attach
//   points, and two levels of detail with their own meshes.
#include <cstdint>
#include <string>
#include <vector>

struct ModelDemoFile {
    std::string name; // as the definitions and the game data name it
    std::string kind; // kdata model's kind: definition, mesh, joints or skin
    std::vector<uint8_t> bytes;
};

std::vector<ModelDemoFile> BuildModelDemo();

// Walker animations and bones the tests and benchmark use.
enum ModelDemoWalker { kDemoWalk, kDemoIdle, kDemoAttack, kDemoWalkerJoints = 12, kDemoHand = 7 };
