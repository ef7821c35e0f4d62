// A universe configuration that is not a plain file within its bound (a pipe, a device, a huge file,
// a folder, a link out of the public folder) is neither read nor followed: the load returns with an
// empty set-up, the user is told which file was refused, the entry is kept aside under the backup
// name and the next save writes a fresh configuration.
#include "DmxConfigRig.h"

#include "framework/BoundedRead.h"
#include "support/Watchdog.h"

#include <sys/stat.h>
#include <unistd.h>

TEST (DmxConfigRefused, NothingBlocksNothingOutsideIsTouched)
{
    TempFolder outside;
    const auto secret = outside.dir.getChildFile ("DmxConfig.xml");
    secret.replaceWithText ("<DmxUniverse/>");
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    } cases[] = {
        { "a pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); } },
        { "a link to /dev/zero", [] (const juce::File& f) { ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()); } },
        { "a link out of the public folder",
          [&] (const juce::File& f) { ::symlink (secret.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "a file over the bound", [] (const juce::File& f) {
              f.create();
              ::truncate (f.getFullPathName().toRawUTF8(), (off_t) file_kinds::universeConfiguration.maxBytes + 1);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DmxConfigRig rig;
        auto& u = *rig.universe;
        c.make (rig.configFile());
        {
            const Watchdog watchdog (std::string ("loading ") + c.what);
            u.doLoad();
        }
        EXPECT_TRUE (u.fixtures.empty());
        EXPECT_TRUE (rig.root.errorParam->text.contains (rig.configFile().getFullPathName())) << rig.root.errorParam->text;
        struct stat st {};
        EXPECT_EQ (::lstat (rig.show.getChildFile ("DmxConfig.xml.bak").getFullPathName().toRawUTF8(), &st), 0) << "kept aside";
        ASSERT_TRUE (u.doSave());
        EXPECT_TRUE (readBoundedFile (rig.configFile(), file_kinds::universeConfiguration).ok());
        EXPECT_EQ (secret.loadFileAsString(), "<DmxUniverse/>");
    }
}
