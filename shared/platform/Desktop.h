#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the editors ask of the desktop: file choosers, showing a folder, telling the user that
// something failed. Behind one small interface so tests can answer in the user's place.
namespace vornel::platform
{
struct FileChooserRequest
{
    juce::String title;
    juce::File start;        // the starting file or folder
    juce::String pattern;    // e.g. "*.xml"; empty for any
    int flags = 0;           // juce::FileBrowserComponent flags
};

// An open chooser. Destroying it cancels it: its result is then never delivered.
class PendingChooser
{
public:
    virtual ~PendingChooser() = default;
};

class Desktop
{
public:
    using ChooserResult = std::function<void (const juce::File& chosen)>;

    virtual ~Desktop() = default;

    // Opens a chooser. The result arrives on the message thread: the chosen file or folder, or an
    // empty File when the user cancelled. Null when no chooser can be shown (no display).
    virtual std::unique_ptr<PendingChooser> chooseFile (const FileChooserRequest& request, ChooserResult onResult) = 0;

    // Shows the folder in the desktop's file manager.
    virtual void openFolder (const juce::File& folder) = 0;

    // Tells the user that an action failed.
    virtual void showError (const juce::String& title, const juce::String& message) = 0;
};

// The desktop in use: the system's, unless a test installed its own.
Desktop& desktop();

// Installs a stand-in (a test's); null puts the system's back. Message thread only.
void setDesktop (Desktop* replacement);

// The system desktop's parts that a test can check without a display.
// True when a window system is there to show anything on (X11 or Wayland on Linux).
bool hasDisplay();
// The program and arguments that show a folder, each argument whole: no shell reads them.
juce::StringArray folderOpenCommand (const juce::File& folder);
} // namespace vornel::platform
