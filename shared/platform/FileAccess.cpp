#include "shared/platform/FileAccess.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace vornel::files
{
namespace
{
// Deeper chains than this are taken for a cycle; the system itself gives up at 40.
constexpr int maxLinkHops = 40;
} // namespace

bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    if (file == juce::File() || maxBytes < 0)
        return false;
#if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);
    if ((juce::int64) data.getSize() > maxBytes)
    {
        data.reset();
        return false;
    }
    return true;
#else
    // Without O_NONBLOCK opening a pipe waits for a writer for ever.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info;
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes)
    {
        // The size may change while reading; the cap holds for what is read, not for what stat said.
        juce::MemoryOutputStream out (data, false);
        char buffer[16384];
        juce::int64 total = 0;
        ok = true;
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || (total += got) > maxBytes)
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            out.write (buffer, (size_t) got);
        }
        out.flush();
    }
    ::close (fd);
    if (! ok)
        data.reset();
    return ok;
#endif
}

juce::File followLinks (const juce::File& file)
{
    auto current = file;
    for (int hop = 0; hop < maxLinkHops; ++hop)
    {
        if (! current.isSymbolicLink())
            return current;
        const auto target = current.getNativeLinkedTarget();
        if (target.isEmpty())
            return {};
        current = current.getParentDirectory().getChildFile (target);
    }
    return {};
}

bool replaceWithData (const juce::File& file, const void* data, size_t numBytes)
{
    const auto target = followLinks (file);
    if (target == juce::File() || target.getFileName().isEmpty() || target.isDirectory())
        return false;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen())
            return false;
        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // A rename within the folder: the target is either the old file or the whole new one.
    return temporary.getFile().replaceFileIn (target);
}
} // namespace vornel::files
