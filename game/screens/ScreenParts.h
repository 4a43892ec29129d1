// What the screens share: the fixed picture places, text with a rim, the
// dimmed frame and the drawing of the frozen world.
#pragma once

class KGraphic;
struct Stage;
struct World;
struct pMoveable;

// Picture places of the fixed pictures (startLevel loads them in this order).
enum { PLACE_BACK = 0, PLACE_OVERLAY, PLACE_PLANT_ICON, PLACE_SHIP_ICON, PLACE_STRIP, PLACE_GRENADE_ICON };

// The picture at a place of the world's picture list, or null.
KGraphic *picturePlace(const World &world, int index);
// Big text as "Click 2 Start" is drawn: white at 101 pixels, then black at
// 100, giving black letters with a thin white rim; centred between left and right.
void rimmedText(const Stage &stage, const char *text, int left, int right, int y);
// Darkens the whole frame by half (any picture can fill).
void dimFrame(KGraphic *picture);
// The world, the overlay and the HUD of the current level, without the
// state's texts and without presenting.
void drawWorldAndHud(World &world, Stage &stage);
// The HUD over the world: the frame, its wells, the small map, and the worms
// under a part of it drawn over it.
void drawHud(World &world, Stage &stage);
// A worm and, while it moves, the sand it stirs up, at an opacity; in world
// coordinates (the view set by the caller).
void drawWorm(World &world, const Stage &stage, const pMoveable &w, float alpha);
