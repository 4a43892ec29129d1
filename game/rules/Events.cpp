/*
 * Turns window events into changes of the shared game state, with one handler for play and one for
 * the front screen. A left press stores its time in pressTime; the release measures the hold from
 * it and may push a grenade sound into the world. Speed and mute changes also set settingsChanged,
 * while picking a level does not. Both handlers return true whatever arrives, a null event
 * included.
 */
#include "Events.h"

#include <cstdio>

#include "KGameWindow.h"
#include "KSysTools.h"
#include "KWindowEvent.h"
#include "World.h"

static const float kSpeedStep = 0.05f;

bool gameMuted = false;
bool settingsChanged = false;
bool practiceMode = false;

int highestOfferedLevel() {
  // Outside practice levelReached is held to 1..LAST_LEVEL, so a value of 0 still offers level 1.
  if (practiceMode) return LAST_LEVEL;
  if (levelReached < 1) return 1;
  return levelReached > LAST_LEVEL ? LAST_LEVEL : levelReached;
}

static void toggleMute() {
  gameMuted = !gameMuted;
  settingsChanged = true;
}

std::string speedLabel() {
  char text[64];
  // The product is taken in double precision: 0.95f gives 94, not 95.
  snprintf(text, sizeof(text), "<-- %03i%% -->", static_cast<int>(static_cast<double>(speed) * 100.0));
  return text;
}

void releaseGrenade(int mouseX, int mouseY) {
  if (grenades > 0) {
    uint32_t held = KSysTools::getTimeMs() - pressTime;
    // The hold needed shrinks as the game speeds up: more than 2000 ms at speed 0.5, 1000 ms at
    // 1.0 and 500 ms at 2.0.
    if (static_cast<double>(held) > 1000.0 / static_cast<double>(speed)) {
      grenades--;
      pSound grenade;
      // The mouse position is relative to the view, so the camera offset is added to get the world
      // point.
      grenade.x = static_cast<float>(static_cast<double>(mouseX) + cameraX);
      grenade.y = static_cast<float>(static_cast<double>(mouseY) + cameraY);
      grenade.frame = 0;
      grenade.loudness = 50.0f;
      grenade.life = 10.0f;
      sounds.push_back(grenade);
      gameCues |= CUE_THROW;
    }
  }
  pressTime = 0;
}

bool playEvents(KWindowEvent *event) {
  if (!event) return true;
  switch (event->type) {
    case K_EVENT_MOUSEUP:
      // The release of any button starts a ready level, and being the first branch of the chain it
      // cannot also throw a grenade.
      if (gameState == GAME_READY)
        gameState = GAME_PLAYING;
      else if (gameState == GAME_PAUSED)
        pressTime = 0;  // nothing is thrown from a paused level
      else if (event->button == 1)
        releaseGrenade(event->mouseX, event->mouseY);
      break;
    case K_EVENT_MOUSEDOWN:
    case K_EVENT_DOUBLECLICK:
      // The second press of a quick double click arrives as a double click:
      // it is a press like any other, or its hold would count from time 0.
      if (event->button == 1) pressTime = KSysTools::getTimeMs();
      break;
    case K_EVENT_KEYDOWN:
      switch (event->key) {
        case GAME_KEY_A:
          // The signs look reversed because updatePlayer subtracts the direction: 1 lowers x, -1
          // raises it.
          player.dirX = 1;
          break;
        case GAME_KEY_D:
          player.dirX = -1;
          break;
        case GAME_KEY_S:
          player.dirY = -1;
          break;
        case GAME_KEY_W:
          player.dirY = 1;
          break;
        default:
          break;
      }
      break;
    case K_EVENT_KEYUP:
      switch (event->key) {
        case GAME_KEY_ESCAPE:
          gameState = GAME_FRONT;
          break;
        case GAME_KEY_P:
          if (gameState == GAME_PLAYING)
            gameState = GAME_PAUSED;
          else if (gameState == GAME_PAUSED)
            gameState = GAME_PLAYING;
          break;
        case GAME_KEY_M:
          toggleMute();
          break;
        case GAME_KEY_A:
          // A release clears only its own direction. With A held, then D pressed, dirX is -1, and
          // letting go of A must not stop the move to the other side.
          if (player.dirX > 0) player.dirX = 0;
          break;
        case GAME_KEY_D:
          if (player.dirX < 0) player.dirX = 0;
          break;
        case GAME_KEY_S:
          if (player.dirY < 0) player.dirY = 0;
          break;
        case GAME_KEY_W:
          if (player.dirY > 0) player.dirY = 0;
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

bool frontScreenEvents(KWindowEvent *event) {
  // Only key releases count here, so holding an arrow key does not run through the values.
  if (!event || event->type != K_EVENT_KEYUP) return true;
  switch (event->key) {
    case GAME_KEY_LEFT: {
      double next = static_cast<double>(speed) - static_cast<double>(kSpeedStep);
      // The speed stays within 0.5 to 2.0, which also keeps the division by speed in
      // releaseGrenade away from zero.
      speed = next < 0.5 ? 0.5f : static_cast<float>(next);
      settingsChanged = true;
      break;
    }
    case GAME_KEY_RIGHT: {
      double next = static_cast<double>(speed) + static_cast<double>(kSpeedStep);
      speed = next > 2.0 ? 2.0f : static_cast<float>(next);
      settingsChanged = true;
      break;
    }
    case GAME_KEY_UP:
      if (level < highestOfferedLevel()) level++;
      break;
    case GAME_KEY_DOWN:
      if (level > 1) level--;
      break;
    case GAME_KEY_M:
      toggleMute();
      break;
    case GAME_KEY_RETURN:
      gameState = GAME_LEAVEFRONT;
      break;
    case GAME_KEY_ESCAPE:
      if (gameWindow) gameWindow->requestQuit();
      break;
    default:
      break;
  }
  return true;
}
