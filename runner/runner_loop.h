#pragma once

namespace k5::runner {

// The whole life of the runner on its two pipes: reads the start record and the step's texts,
// starts the step, answers the start reply, then answers every request until "END " or until
// the server's end of the pipe goes away; the step's tree is gone when it returns.
// The result is the runner's exit status.
int RunStepRunner(int input, int output);

}  // namespace k5::runner
