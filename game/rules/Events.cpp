/*
 * Turns key and mouse events into changes of the world. handleGameEvent picks a handler by
 * world.events, and that handler writes state, directions, menu values or flags straight into the
 * world. A throw takes two events: the press stores world.pressTime and the release measures the
 * hold from it, so the press has to come first. Every handler returns true, for a null or unused
 * event too, so the result does not tell whether anything happened.
 */
#include "Events.h"

#include <algorithm>
#include <cstdio>

#include "KInputState.h"
#include "KWindowEvent.h"
#include "World.h"

static const float kSpeedStep = 0.05f;

KWindowEvent inputEvent(int type, int key, int button, int mouseX, int mouseY) {
  KWindowEvent e = {};
  e.type = type;
  e.key = key;
  e.button = button;
  e.mouseX = mouseX;
  e.mouseY = mouseY;
  return e;
}

// Outside practice mode the level reached is held within 1..LAST_LEVEL, so a levelReached of 0
// still offers level 1.
int highestOfferedLevel(const World &world) {
  if (world.practiceMode) return LAST_LEVEL;
  if (world.levelReached < 1) return 1;
  return world.levelReached > LAST_LEVEL ? LAST_LEVEL : world.levelReached;
}

static void toggleMute(World &world) {
  world.muted = !world.muted;
  world.settingsChanged = true;
}

// Pads to three digits with zeros: speed 0.5 gives "<-- 050% -->" and 1.0 gives "<-- 100% -->".
std::string speedLabel(const World &world) {
  char text[64];
  // The product is taken in double precision: 0.95f gives 94, not 95.
  snprintf(text, sizeof(text), "<-- %03i%% -->", static_cast<int>(static_cast<double>(world.speed) * 100.0));
  return text;
}

void releaseGrenade(World &world, int mouseX, int mouseY) {
  if (world.grenades > 0) {
    uint32_t held = world.clock() - world.pressTime;
    // The hold needed shrinks as the speed grows: over 1000 ms at speed 1, over 500 ms at 2.
    // Exactly 1000 ms at speed 1 throws nothing.
    if (static_cast<double>(held) > 1000.0 / static_cast<double>(world.speed)) {
      world.grenades--;
      pSound grenade;
      // The cursor is in window pixels; adding the camera gives the world point: x 300 with
      // cameraX 1000 becomes 1300.
      grenade.x = static_cast<float>(static_cast<double>(mouseX) + world.cameraX);
      grenade.y = static_cast<float>(static_cast<double>(mouseY) + world.cameraY);
      grenade.frame = 0;
      grenade.loudness = 50.0f;
      grenade.life = 10.0f;
      world.sounds.push_back(grenade);
      world.cues |= CUE_THROW;
    }
  }
  // Cleared without a throw too, since padAimPoint takes 0 to mean that no button is held.
  world.pressTime = 0;
}

// The arrows drive as W A S D do.
static int drivingKey(int key) {
  // Presses and releases both pass through here, so an arrow's release ends the direction its
  // press began; other keys come back unchanged.
  switch (key) {
    case K_KEY_LEFT:
      return K_KEY_A;
    case K_KEY_RIGHT:
      return K_KEY_D;
    case K_KEY_UP:
      return K_KEY_W;
    case K_KEY_DOWN:
      return K_KEY_S;
    default:
      return key;
  }
}

bool playEvents(World &world, KWindowEvent *event) {
  if (!event) return true;
  switch (event->type) {
    case K_EVENT_MOUSEUP:
      if (world.gameState == GAME_READY)
        world.gameState = GAME_PLAYING;
      else if (world.gameState == GAME_PAUSED)
        world.pressTime = 0;  // nothing is thrown from a paused level
      else if (event->button == 1)
        releaseGrenade(world, event->mouseX, event->mouseY);
      break;
    case K_EVENT_MOUSEDOWN:
    case K_EVENT_DOUBLECLICK:
      // The second press of a quick double click arrives as a double click:
      // it is a press like any other, or its hold would count from time 0.
      if (event->button == 1) world.pressTime = world.clock();
      break;
    case K_EVENT_KEYDOWN:
      if (world.gameState == GAME_PAUSED) {
        // The paused screen's two choices, chosen as a menu's rows.
        int key = drivingKey(event->key);
        if (key == K_KEY_W) world.leaveChosen = false;
        if (key == K_KEY_S) world.leaveChosen = true;
      }
      switch (drivingKey(event->key)) {
        case K_KEY_A:
          // The signs are the reverse of the key's direction: the harvester moves against dirX and
          // dirY, which is why applyGamepad negates them for its facing.
          world.player.dirX = 1;
          break;
        case K_KEY_D:
          world.player.dirX = -1;
          break;
        case K_KEY_S:
          world.player.dirY = -1;
          break;
        case K_KEY_W:
          world.player.dirY = 1;
          break;
        default:
          break;
      }
      break;
    case K_EVENT_KEYUP:
      switch (drivingKey(event->key)) {
        case K_KEY_ESCAPE:
          world.gameState = GAME_FRONT;
          break;
        case K_KEY_P:
          if (world.gameState == GAME_PLAYING) {
            world.gameState = GAME_PAUSED;
            world.leaveChosen = false;
          } else if (world.gameState == GAME_PAUSED) {
            world.gameState = GAME_PLAYING;
          }
          break;
        case K_KEY_RETURN:
          if (world.gameState == GAME_PAUSED) world.gameState = world.leaveChosen ? GAME_FRONT : GAME_PLAYING;
          break;
        case K_KEY_M:
          toggleMute(world);
          break;
        case K_KEY_A:
          // A release stops only its own direction. Hold A (dirX 1), press D (dirX -1), let A go:
          // dirX stays -1.
          if (world.player.dirX > 0) world.player.dirX = 0;
          break;
        case K_KEY_D:
          if (world.player.dirX < 0) world.player.dirX = 0;
          break;
        case K_KEY_S:
          if (world.player.dirY < 0) world.player.dirY = 0;
          break;
        case K_KEY_W:
          if (world.player.dirY > 0) world.player.dirY = 0;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return true;
}

void changeMenuValue(World &world, int step) {
  switch (world.menuRow) {
    case MENU_LEVEL:
      world.level = std::min(std::max(world.level + step, 1), highestOfferedLevel(world));
      break;
    case MENU_SPEED: {
      double next = static_cast<double>(world.speed) + step * static_cast<double>(kSpeedStep);
      // Both limits are exact in a float: 2.0 plus a step gives 2.05 and is set back to 2.0. The
      // lower one keeps the speed above zero, as releaseGrenade divides by it.
      world.speed = next < 0.5 ? 0.5f : next > 2.0 ? 2.0f : static_cast<float>(next);
      world.settingsChanged = true;
      break;
    }
    case MENU_MUSIC:
    case MENU_EFFECTS: {
      int32_t &volume = world.menuRow == MENU_MUSIC ? world.musicVolume : world.effectsVolume;
      volume = std::min(std::max(volume + step, 0), static_cast<int32_t>(MAX_VOLUME));
      world.settingsChanged = true;
      break;
    }
    default:
      break;
  }
}

bool frontScreenEvents(World &world, KWindowEvent *event) {
  // Acts on releases only, so a key held down changes a value once, not with each repeat.
  if (!event || event->type != K_EVENT_KEYUP) return true;
  switch (event->key) {
    case K_KEY_LEFT:
      changeMenuValue(world, -1);
      break;
    case K_KEY_RIGHT:
      changeMenuValue(world, 1);
      break;
    case K_KEY_UP:
      // Adding MENU_ROWS first keeps the row from going negative: from row 0, Up leads to the last
      // row.
      world.menuRow = (world.menuRow + MENU_ROWS - 1) % MENU_ROWS;
      break;
    case K_KEY_DOWN:
      world.menuRow = (world.menuRow + 1) % MENU_ROWS;
      break;
    case K_KEY_M:
      toggleMute(world);
      break;
    case K_KEY_RETURN:
      world.gameState = GAME_LEAVEFRONT;
      break;
    case K_KEY_ESCAPE:
      world.quitWanted = true;
      break;
    default:
      break;
  }
  return true;
}

bool endingEvents(World &world, KWindowEvent *event) {
  if (!event) return true;
  bool key = event->type == K_EVENT_KEYUP &&
             (event->key == K_KEY_RETURN || event->key == K_KEY_ESCAPE || event->key == K_KEY_SPACE);
  if (key || event->type == K_EVENT_MOUSEUP) world.gameState = GAME_FRONT;
  return true;
}

bool handleGameEvent(World &world, KWindowEvent *event) {
  // The choice rests on world.events, not on gameState: ready, playing and paused share
  // playEvents, which tells them apart itself.
  switch (world.events) {
    case EVENTS_FRONT:
      return frontScreenEvents(world, event);
    case EVENTS_PLAY:
      return playEvents(world, event);
    case EVENTS_ENDING:
      return endingEvents(world, event);
    default:
      return true;
  }
}
