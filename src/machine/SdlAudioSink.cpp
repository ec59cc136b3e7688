#include "machine/AudioSink.h"

namespace machine {

std::unique_ptr<AudioSink> makeSdlAudioSink() { return makeNullSink(); }

} // namespace machine
