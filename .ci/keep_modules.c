/* Preloaded into the sanitizer build's unattended cycle (.ci/run): keeps every
 * shared library mapped until the process ends. At exit the GL stack unloads
 * Mesa's software driver (swrast_dri.so); the blocks the driver still points
 * to from its own static data then look unreferenced, and LeakSanitizer,
 * which checks after that, reports them (112 bytes in 2 blocks, from an
 * "unknown module"). With the driver still mapped the check sees those
 * pointers, and a block that nothing references is reported as before. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
