// Shared set-up for the game's rule tests: puts every game-wide value back to
// its start, and writes level files (CR LF line ends) into a fresh folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Events.h"
#include "KWindowEvent.h"
#include "Level.h"
#include "Outcome.h"
#include "Player.h"
#include "World.h"
#include "Worms.h"

// Game state lives in globals, so the fixture resets it both before and after each test, and
// nothing one test sets reaches the next. Set-up then points the game at a new temporary folder,
// where a test writes its level files before loading them. The static builders return plain values
// for the test to place in the world, and events go straight to the game's handler without a
// window.
inline void resetGame() {
  clearWorld();
  gameState = GAME_PLAYING;
  frameStep = 42949;
  speed = 1.0f;
  level = 1;
  mapWidth = 1000;
  mapHeight = 1000;
  player = pPlayer();
  cameraX = cameraY = 0;
  grenades = 0;
  plantsLeft = 0;
  pressTime = 0;
  gameWindow = nullptr;
  gameNewPicture = nullptr;
  gamePictureSize = nullptr;
  gameReportFault = nullptr;
  levelFault.clear();
  levelReached = 1;
  gameCues = 0;
  gameMuted = false;
  practiceMode = false;
  settingsChanged = false;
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
    resetGame();
    // mkdtemp overwrites the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/mirzan-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    setGameDataFolder(m_folder);
  }
  void TearDown() override {
    resetGame();
    setGameDataFolder("");
    std::string command = "rm -rf '" + m_folder + "'";
    (void)!system(command.c_str());
  }
  void writeFile(const std::string &name, const std::string &text) {
    FILE *f = fopen((m_folder + "/" + name).c_str(), "wb");
    // A failure here leaves only this helper; the calling test runs on.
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
  static KWindowEvent event(int type, int key = 100, int button = 0, int mx = 0, int my = 0) {
    KWindowEvent e = {};
    e.type = type;
    e.key = key;
    e.button = button;
    e.mouseX = mx;
    e.mouseY = my;
    return e;
  }
  // The handler gets the address of this by-value copy, which is valid only during the call.
  void send(KWindowEvent e) { playEvents(&e); }
  std::string m_folder;
};
