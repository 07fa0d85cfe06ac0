// Compiles the precompiled GoogleTest header that the test programs share
// (cmake/test_programs.cmake); it has no code of its own.
