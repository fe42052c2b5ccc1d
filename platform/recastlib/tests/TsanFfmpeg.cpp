// FFmpeg's libraries are not built for ThreadSanitizer: their codec threads
// hand buffers to each other through atomics it cannot see, so what happens
// inside them is not reported. Races in our own code still are: a report is
// dropped only when FFmpeg's own code is on the stack.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libswscale.so\n"
           "race:libswresample.so\n"
           "race:libx264.so\n"
           "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "called_from_lib:libx264.so\n";
}
