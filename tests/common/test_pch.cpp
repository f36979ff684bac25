// The test executables' precompiled header is made for this target's one file.
