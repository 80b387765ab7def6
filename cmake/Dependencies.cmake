# System libraries from Debian: FFTW (single precision) is the engine behind juce::dsp::FFT.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILLVIEW_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
add_library(Quillview::fftw3f ALIAS PkgConfig::QUILLVIEW_FFTW3F)
