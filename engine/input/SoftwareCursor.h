// The software cursor's picture comes from the window that draws it: the
// window hands over the maker of its renderer's pictures when it opens.
#pragma once

class KGraphic;

namespace kengine::input {

typedef KGraphic *(*CursorPictureMaker)();

// Drops the cursor picture of an earlier maker; the next draw makes a new one.
void setCursorPictureMaker(CursorPictureMaker maker);

}  // namespace kengine::input
