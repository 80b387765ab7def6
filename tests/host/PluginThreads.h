#pragma once

#include <set>

/** The ids of the threads that the code of a loaded library started in this process: those whose
    pthread_create was called from a library whose path holds `libraryPath` (a plug-in bundle's
    path holds its library). The host test process sees every thread start: it stands in front of
    pthread_create for the libraries it loads. */
std::set<int> threadsStartedFrom (const char* libraryPath);
