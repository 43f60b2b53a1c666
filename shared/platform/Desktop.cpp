/*
 * Gives callers one desktop to talk to: desktop() hands out the object last passed to setDesktop
 * or, with none, a built-in one. The built-in one turns requests into JUCE dialogs, and where a
 * display may be absent it asks hasDisplay() first. A chooser belongs to the caller through the
 * returned pointer, while folder openers stay with the desktop until a later openFolder call
 * clears them.
 */
#include "shared/platform/Desktop.h"

#include <algorithm>
#include <vector>

namespace vornel::platform
{
namespace
{
class SystemChooser final : public PendingChooser
{
public:
    SystemChooser (const FileChooserRequest& request, Desktop::ChooserResult onResult)
        : chooser (request.title, request.start, request.pattern)
    {
        auto flags = request.flags;
        // JUCE's own browser needs a mode; a folder chooser is an open dialog.
        if ((flags & (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::saveMode)) == 0)
            flags |= juce::FileBrowserComponent::openMode;

        // The launch returns at once, so the callback is moved into the lambda to outlive this
        // constructor's arguments.
        chooser.launchAsync (flags, [callback = std::move (onResult)] (const juce::FileChooser& finished)
        {
            callback (finished.getResult());
        });
    }

private:
    // Destroying it closes the dialog without calling back.
    juce::FileChooser chooser;
};

class SystemDesktop final : public Desktop
{
public:
    std::unique_ptr<PendingChooser> chooseFile (const FileChooserRequest& request, ChooserResult onResult) override
    {
        if (! hasDisplay())
            return nullptr;
        return std::make_unique<SystemChooser> (request, std::move (onResult));
    }

    void openFolder (const juce::File& folder) override
    {
#if JUCE_LINUX || JUCE_BSD
        if (! hasDisplay())
            return;

        // Openers that have finished are reaped here, so none lingers as a zombie.
        openers.erase (std::remove_if (openers.begin(), openers.end(),
                                       [] (const auto& p) { return ! p->isRunning(); }),
                       openers.end());

        // Stream flags of 0 capture no output, so an opener cannot stall on a pipe nobody reads.
        // One that fails to start is dropped here.
        auto opener = std::make_unique<juce::ChildProcess>();
        if (opener->start (folderOpenCommand (folder), 0))
            openers.push_back (std::move (opener));
#else
        folder.startAsProcess();
#endif
    }

    void showError (const juce::String& title, const juce::String& message) override
    {
        if (! hasDisplay())
        {
            juce::Logger::writeToLog (title + ": " + message);
            return;
        }
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }

private:
    std::vector<std::unique_ptr<juce::ChildProcess>> openers;
};

// Not owned: the installed object must outlive its use, so pass null before destroying it.
Desktop* installed = nullptr;
} // namespace

Desktop& desktop()
{
    if (installed != nullptr)
        return *installed;
    static SystemDesktop system;
    return system;
}

void setDesktop (Desktop* replacement)
{
    installed = replacement;
}

bool hasDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    // One non-empty variable is enough; one set to empty text counts as unset.
    for (const auto* variable : { "DISPLAY", "WAYLAND_DISPLAY" })
        if (juce::SystemStats::getEnvironmentVariable (variable, {}).isNotEmpty())
            return true;
    return false;
#else
    return true;
#endif
}

juce::StringArray folderOpenCommand (const juce::File& folder)
{
    juce::StringArray command;
    command.add ("xdg-open");
    command.add (folder.getFullPathName());
    return command;
}
} // namespace vornel::platform
