#pragma once
// Answers modal windows (the open-file chooser, dialog boxes) in tests: steps run one after
// another in whatever modal window is open, a few frames apart so that each step's synthetic
// events have been taken before the next; a window still open long after the last step is
// cancelled, so no test waits on a window. Needs vl_platform_ui.

#include "platform/ui/ModalWindow.h"

#include <SDL.h>

#include <functional>
#include <vector>

namespace synthetic
{
class ModalSteps
{
public:
    using Step = std::function<void(Uint32 sdlWindowId)>;

    explicit ModalSteps(std::vector<Step> steps) : steps(std::move(steps))
    {
        SetModalScript(
            [this](unsigned int window, int frame)
            {
                if (frame == 0)
                    ++windowsOpened;
                if (frame % kSpacing == kSpacing - 1 && next < this->steps.size())
                    this->steps[next++](window);
                return frame < kSpacing * int(this->steps.size()) + kGrace;
            });
    }
    ~ModalSteps() { SetModalScript(nullptr); }
    ModalSteps(const ModalSteps&) = delete;
    ModalSteps& operator=(const ModalSteps&) = delete;

    std::size_t StepsRun() const { return next; }
    int WindowsOpened() const { return windowsOpened; }

private:
    static constexpr int kSpacing = 6;
    static constexpr int kGrace = 200;
    std::vector<Step> steps;
    std::size_t next = 0;
    int windowsOpened = 0;
};
} // namespace synthetic
