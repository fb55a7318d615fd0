// Test main for the GUI suites: JUCE's message manager and desktop must exist
// before any component is built.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUORVEL_LEAK_CHECKED)
#include <dlfcn.h>
#include <link.h>

namespace
{
/** Mesa unloads the GL libraries it loaded for a context when JUCE closes its
    display at shut-down. The leak checker runs after that and finds the
    driver's own allocations with nothing pointing at them, because the
    pointers lived in the unloaded libraries. Keeping them mapped keeps those
    pointers where the checker looks. */
void keepGlLibrariesLoaded()
{
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void*) {
            const juce::String name (info->dlpi_name);
            if (name.endsWith ("_dri.so") || name.contains ("libGLX_mesa") || name.contains ("libgallium"))
                dlopen (info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
} // namespace
#else
namespace
{
void keepGlLibrariesLoaded() {}
} // namespace
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    keepGlLibrariesLoaded();
    return result;
}
