// Built into sanitized builds only: what the leak checker leaves out when a process that converts
// pictures ends. ImageMagick's own convert program, run under the leak checker, reports the same.
//
// The HEVC encoder (libx265), which writes HEIC outputs, keeps one allocation of each encoder it
// opens.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:x265_malloc\n";
}
