#include "screenshot/ScreenshotView.h"

namespace wb_cl
{
// Not built yet: the screenshot views need the editor's view root.
std::unique_ptr<IScreenshotView> makeScreenshotView(bool, HeadlessDrawingHost&)
{
    return nullptr;
}
} // namespace wb_cl
