#pragma once

#include <optional>
#include <string>

#include "runner/record_codec.h"

namespace k5::runner {

// The three texts that follow the start record.
struct StepTexts {
  std::string command;
  std::string fileRc;
  std::string environText;
};

// What the server sends before the step starts: the start record and its texts.
struct StartInput {
  StartRecord record;
  StepTexts texts;
};

// Reads the start record and the texts of the lengths it gives; none at end-of-file, on an
// error, and for a negative length. Memory grows with the bytes that arrive, never ahead of
// them on a length alone.
std::optional<StartInput> ReadStartInput(int input);

}  // namespace k5::runner
