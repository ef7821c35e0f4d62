#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

class ADspModule;

// What the start-up of the working instance reaches outside the engine. Each has a do-nothing
// implementation that stands in until the part behind it exists.

// The resources embedded in the bundle, fetched by name.
class ResourceProvider
{
public:
    virtual ~ResourceProvider() = default;
    // The resource's bytes as text; empty when the bundle holds no resource of that name.
    virtual std::string getNamedResource (const juce::String& name) = 0;
};

// The embedded Python interpreter.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    // Starts the interpreter once per process and runs the start-up script.
    virtual void startAndRunStartupScript() = 0;
    // Runs a script file the user chose (full path).
    virtual void runScript (const juce::String& path) = 0;
};

// The effects engine, its renderer and pixel mapper, and the projector window.
class EffectsHost
{
public:
    virtual ~EffectsHost() = default;
    // Creates the renderer and pixel mapper for the universe module (may be null) and starts them.
    virtual void startRenderer (ADspModule* universe) = 0;
    // Closes the projector window when it is open.
    virtual void closeProjector() = 0;
    // Deletes the process-wide effects engine when one exists.
    virtual void deleteEffectsEngine() = 0;
    // Stops and deletes the renderer and pixel mapper; ends the render thread.
    virtual void stopRenderer() = 0;
};

class NoResources : public ResourceProvider
{
public:
    std::string getNamedResource (const juce::String&) override { return {}; }
};

class NoScripting : public ScriptHost
{
public:
    void startAndRunStartupScript() override {}
    void runScript (const juce::String&) override {}
};

class NoEffects : public EffectsHost
{
public:
    void startRenderer (ADspModule*) override {}
    void closeProjector() override {}
    void deleteEffectsEngine() override {}
    void stopRenderer() override {}
};

// The script host the bundles install: the embedded Python interpreter (services/scripting). A
// program that builds the processor without scripting defines its own.
std::unique_ptr<ScriptHost> makeBundleScriptHost();
// The effects host the bundles install: the effects engine, renderer and projector of the video
// library (video/), which defines it.
std::unique_ptr<EffectsHost> makeBundleEffectsHost();

struct StartupServices
{
    std::unique_ptr<ResourceProvider> resources = std::make_unique<NoResources>();
    std::unique_ptr<ScriptHost> scripts = std::make_unique<NoScripting>();
    std::unique_ptr<EffectsHost> effects = std::make_unique<NoEffects>();
};

// The look-and-feel that every instance installs from the interface colours of the settings.
class LookAndFeelHost
{
public:
    virtual ~LookAndFeelHost() = default;
    virtual void install (float screenContrast, juce::uint32 mainColour) = 0;
};

class NoLookAndFeel : public LookAndFeelHost
{
public:
    void install (float, juce::uint32) override {}
};
