// Shared set-up for the game's rule tests: a world of the test's own, put at
// the start the tests assume, and level files (CR LF line ends) written into
// a fresh folder that is the world's data folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Events.h"
#include "KInputState.h"
#include "KWindowEvent.h"
#include "Level.h"
#include "Outcome.h"
#include "Player.h"
#include "World.h"
#include "Worms.h"

// Puts a world back to the start the rule tests assume: a level being
// played on a map of 1000 x 1000, nothing in it, no pictures, nothing
// reported. The data folder is kept.
inline void resetGame(World &world) {
  clearWorld(world);
  world.gameState = GAME_PLAYING;
  world.frameStep = 42949;
  world.speed = 1.0f;
  world.level = 1;
  world.mapWidth = 1000;
  world.mapHeight = 1000;
  world.player = pPlayer();
  world.cameraX = world.cameraY = 0;
  world.grenades = 0;
  world.plantsLeft = 0;
  world.pressTime = 0;
  world.assets.newPicture = nullptr;
  world.assets.pictureSize = nullptr;
  world.assets.reportFault = nullptr;
  world.levelFault.clear();
  world.levelReached = 1;
  world.cues = 0;
  world.muted = false;
  world.practiceMode = false;
  world.settingsChanged = false;
  world.events = EVENTS_NONE;
  world.quitWanted = false;
}

// Joins lines with CR LF.
inline std::string crlf(std::initializer_list<const char *> lines) {
  // The last line gets an ending too: {"[a]", "b=1"} gives "[a]\r\nb=1\r\n", and an empty list
  // gives an empty string.
  std::string text;
  for (const char *line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGame(world);
    char pattern[] = "/tmp/mirzan-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    world.assets.dataFolder = m_folder;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + m_folder + "'";
    (void)!system(command.c_str());
  }
  void writeFile(const std::string &name, const std::string &text) {
    FILE *f = fopen((m_folder + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  static pStatic object(float x, float y, float w, float h, int drop, bool walkable) {
    pStatic o;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.drop = drop;
    o.walkable = walkable ? 1 : 0;
    return o;
  }
  static pMoveable worm(float x, float y, float hx = 0, float hy = 0) {
    pMoveable w;
    w.x = x;
    w.y = y;
    w.headingX = hx;
    w.headingY = hy;
    return w;
  }
  static pSound noise(float x, float y, float loudness, float life = 1.0f, float frame = 999) {
    pSound s;
    s.x = x;
    s.y = y;
    s.loudness = loudness;
    s.life = life;
    s.frame = frame;
    return s;
  }
  static KWindowEvent event(int type, int key = K_KEY_NONE, int button = 0, int mx = 0, int my = 0) {
    return inputEvent(type, key, button, mx, my);
  }
  void send(KWindowEvent e) { playEvents(world, &e); }
  World world;
  std::string m_folder;
};
