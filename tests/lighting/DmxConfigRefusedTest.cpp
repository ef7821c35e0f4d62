// A universe configuration that is not a plain file within its bound (a pipe, a device, a huge file,
// a folder, a link out of the public folder) is neither read nor followed: the load returns with an
// empty set-up, the user is told which file was refused, the entry is kept aside under the backup
// name and the next save writes a fresh configuration.
#include "DmxConfigRig.h"

#include "framework/files/BoundedRead.h"
#include "framework/text/XmlNesting.h"
#include "support/NoticeText.h"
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

// A configuration nested as deep as a file may be reads; one level deeper, or so deep that a reader
// recursing through it would end the thread's stack, is refused and set aside like the files above,
// and the message says why.
TEST (DmxConfigRefused, NestedDeeperThanTheBoundIsSetAside)
{
    const int bound = (int) kMaxXmlNesting;
    for (const int levels : { bound, bound + 1, 100000 })
    {
        SCOPED_TRACE (levels);
        DmxConfigRig rig;
        auto& u = *rig.universe;
        std::string open, close;
        for (int i = 1; i < levels; ++i)
            open += "<n>", close += "</n>";
        const auto text = "<DmxUniverse><DmxPatches><DmxPatch startFader=\"5\" endFader=\"-1\" targetCh=\"40\"/></DmxPatches>" + open
                          + close + "</DmxUniverse>";
        ASSERT_TRUE (rig.configFile().replaceWithText (text));
        {
            const Watchdog watchdog ("loading a configuration " + std::to_string (levels) + " levels deep");
            u.doLoad();
        }
        const bool reads = levels <= bound;
        EXPECT_EQ (u.softPatches.size(), reads ? 1u : 0u);
        EXPECT_EQ (rig.show.getChildFile ("DmxConfig.xml.bak").existsAsFile(), ! reads);
        const auto told = rig.root.errorParam->text;
        if (! reads)
            EXPECT_TRUE (namesPlaceAndReason (told, rig.configFile().getFullPathName(), "it is nested deeper than 256 levels")) << told;
    }
}

TEST (DmxConfigRefused, KeptBesideAnOlderCopyWhichNoLoadOrSaveReplaces)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    const auto older = rig.show.getChildFile ("DmxConfig.xml.bak");
    const auto keptAs = rig.show.getChildFile ("DmxConfig.xml.bak.1");
    ASSERT_TRUE (older.replaceWithText ("an older copy"));
    const juce::String start = "<DmxUniverse><DmxFixtures><DmxFixture name=\"x\" disp=\"Kept\" from=\"1\" to=\"3\"/>";
    ASSERT_TRUE (rig.configFile().replaceWithText (start));
    ASSERT_EQ (::truncate (rig.configFile().getFullPathName().toRawUTF8(), (off_t) file_kinds::universeConfiguration.maxBytes + 1), 0);

    u.doLoad();
    EXPECT_TRUE (u.fixtures.empty());
    EXPECT_TRUE (rig.root.errorParam->text.contains (keptAs.getFullPathName())) << rig.root.errorParam->text;
    EXPECT_EQ (keptAs.getSize(), (juce::int64) file_kinds::universeConfiguration.maxBytes + 1);
    ASSERT_TRUE (u.doSave());
    ASSERT_TRUE (u.doSave());
    EXPECT_TRUE (readBoundedFile (rig.configFile(), file_kinds::universeConfiguration).ok());
    EXPECT_EQ (older.loadFileAsString(), "an older copy");
    EXPECT_EQ (keptAs.getSize(), (juce::int64) file_kinds::universeConfiguration.maxBytes + 1);
    EXPECT_TRUE (keptAs.loadFileAsString().startsWith (start));
}

TEST (DmxConfigRefused, WhileItCannotBeSetAsideNothingIsSavedInItsPlace)
{
    DmxConfigRig rig;
    auto& u = *rig.universe;
    ASSERT_TRUE (rig.configFile().replaceWithText ("<DmxUniverse><DmxPatches>"));
    // Every name a copy may take is taken.
    const auto copy = [&] (int n) { return rig.show.getChildFile ("DmxConfig.xml.bak" + (n == 0 ? juce::String() : "." + juce::String (n))); };
    for (int n = 0; n < 1000; ++n)
        ASSERT_TRUE (copy (n).create());
    u.doLoad();
    EXPECT_TRUE (rig.root.errorParam->text.contains ("could not be set aside")) << rig.root.errorParam->text;
    EXPECT_FALSE (u.doSave());
    EXPECT_EQ (rig.configFile().loadFileAsString(), "<DmxUniverse><DmxPatches>");

    // Once it can be, the next save sets it aside first and says where.
    ASSERT_TRUE (copy (999).deleteFile());
    ASSERT_TRUE (u.doSave());
    EXPECT_EQ (copy (999).loadFileAsString(), "<DmxUniverse><DmxPatches>");
    EXPECT_TRUE (rig.root.errorParam->text.contains (copy (999).getFullPathName())) << rig.root.errorParam->text;
    EXPECT_TRUE (readBoundedFile (rig.configFile(), file_kinds::universeConfiguration).ok());
}

// Shapes JUCE's XML parser did not read in proportion to their size cost one reading: a comment
// never closed, met again at each of 255 levels, and a "</" never closed do not parse, and the file
// is set aside as not a configuration; more names than the string pool takes in proportion, or a
// binary value declaring a gigabyte, are refused and set aside with the reason. A plain file of the
// same size reads.
TEST (DmxConfigRefused, ShapesTheReaderWouldNotReadInProportionAreSetAsideWithTheReason)
{
    const std::string tail (600 << 10, 'x');
    std::string levels, comments, names = "<FxPerfPanel numButtons=\"1\"";
    for (int i = 0; i < 254; ++i)
        levels += "<n>", comments += "<!--";
    for (size_t i = 0; i <= kMaxXmlNames; ++i)
        names += " q" + std::to_string (i) + "=\"\"";
    const std::string start = "<DmxUniverse><DmxPatches><DmxPatch startFader=\"5\" endFader=\"-1\" targetCh=\"40\"/></DmxPatches>";
    const struct
    {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        { "comments never closed", start + levels + comments + "<!--" + tail, "a comment starts here and is never closed" },
        { "too many attribute names", start + names + "/></DmxUniverse>", "it uses more than 10000 different element and attribute names" },
        { "a binary value declaring a gigabyte", start + "<FxWindow base64:x=\"1000000000.A\"/></DmxUniverse>",
          "its attribute \"base64:x\" declares more bytes than it holds" },
        { "a closing tag never closed", start + levels + "</" + tail, "an end tag starts here and is never closed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DmxConfigRig rig;
        auto& u = *rig.universe;
        ASSERT_TRUE (rig.configFile().replaceWithText (c.text));
        u.doLoad();
        EXPECT_TRUE (u.softPatches.empty());
        EXPECT_TRUE (namesPlaceAndReason (rig.root.errorParam->text, rig.configFile().getFullPathName(), c.why)) << rig.root.errorParam->text;
        EXPECT_EQ (rig.show.getChildFile ("DmxConfig.xml.bak").loadFileAsString().toStdString(), c.text);
    }

    DmxConfigRig rig;
    auto& u = *rig.universe;
    std::string plain = start;
    while (plain.size() < start.size() + tail.size())
        plain += "<!-- a comment closed -->";
    ASSERT_TRUE (rig.configFile().replaceWithText (plain + "</DmxUniverse>"));
    u.doLoad();
    EXPECT_EQ (u.softPatches.size(), 1u);
    EXPECT_FALSE (rig.show.getChildFile ("DmxConfig.xml.bak").exists());
}
