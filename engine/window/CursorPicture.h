// The picture the software cursor is drawn with: made by the open window's
// renderer from the cursor image the input module holds.
#pragma once

class KGraphic;

namespace kengine::window {

typedef KGraphic *(*CursorPictureMaker)();

// Makes this renderer's pictures draw the software cursor; drops the cursor
// picture of an earlier maker, so the next draw makes a new one.
void setCursorPictureMaker(CursorPictureMaker maker);

}  // namespace kengine::window
