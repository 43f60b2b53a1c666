// JUCE's LV2 build runs each plug-in once to write its Turtle files, so the plug-in's constructor
// runs at build time and writes its settings file. This runs JUCE's own program with the home and
// XDG folders inside the build folder, so that a build writes nothing into the user's folders.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int main (int argc, char** argv)
{
    const std::string home = VORNEL_LV2_HELPER_HOME;
    ::mkdir (home.c_str(), 0755);
    for (const auto& [variable, below] : { std::pair { "HOME", "" },
                                           std::pair { "XDG_CONFIG_HOME", "/.config" },
                                           std::pair { "XDG_DATA_HOME", "/.local/share" },
                                           std::pair { "XDG_CACHE_HOME", "/.cache" },
                                           std::pair { "XDG_DOCUMENTS_DIR", "/Documents" } })
        ::setenv (variable, (home + below).c_str(), 1);

    std::vector<char*> arguments { const_cast<char*> (VORNEL_LV2_TURTLE_DUMP) };
    for (int i = 1; i < argc; ++i)
        arguments.push_back (argv[i]);
    arguments.push_back (nullptr);
    ::execv (VORNEL_LV2_TURTLE_DUMP, arguments.data());
    std::perror (VORNEL_LV2_TURTLE_DUMP);
    return 1;
}
