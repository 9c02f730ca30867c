/*
 * Base fixture for tests that drive one world with stepOnce or run, then count its gathered events
 * by the user numbers given to the bodies.
 */
#pragma once
// A world stepped at the engine's fixed rate, with every event it produced kept for checks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/physics_world.h"

namespace tarn::phys::testing {

inline constexpr float kStep = 1.0f / 60.0f;

class WorldTest : public ::testing::Test {
 protected:
  World world;
  StepEvents events;

  void stepOnce() {
    StepEvents e = world.step(kStep);
    // Events are added and never cleared here, so counts cover the whole test.
    events.triggers.insert(events.triggers.end(), e.triggers.begin(), e.triggers.end());
    events.collisions.insert(events.collisions.end(), e.collisions.begin(), e.collisions.end());
  }
  void run(float seconds) {
    // Rounds to the nearest whole step: run(0.1f) makes 6.
    for (int i = 0, n = int(std::lround(seconds / kStep)); i < n; ++i) stepOnce();
  }
  int collisionsBetween(uint64_t a, uint64_t b) const {
    int n = 0;
    // A pair may be reported in either order, so both count.
    for (const auto& c : events.collisions)
      if ((c.userA == a && c.userB == b) || (c.userA == b && c.userB == a)) ++n;
    return n;
  }
  int triggerEvents(uint64_t trigger, uint64_t other, bool enter) const {
    int n = 0;
    for (const auto& t : events.triggers)
      if (t.triggerUser == trigger && t.otherUser == other && t.enter == enter) ++n;
    return n;
  }
  BodyId ground(uint64_t user = 100, float topY = 0.0f) {
    // The half height of 0.5 puts the top face at topY.
    return world.createBody({.shape = Shape::box({50, 0.5f, 50}), .position = {0, topY - 0.5f, 0}, .user = user});
  }
};

}  // namespace tarn::phys::testing
