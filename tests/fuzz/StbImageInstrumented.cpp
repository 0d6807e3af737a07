// The fuzz build compiles stb_image's decoders from the system header into the target itself, in
// place of the shared library, so the sanitizers check their reads and coverage guides the fuzzer
// through them: the loader's promise about what it reads holds only as far as theirs does.

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
