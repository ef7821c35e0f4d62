#pragma once

// A module that takes the host's sidechain channels straight from the audio pass: the root keeps the
// first one its algorithm holds (CompoundModule::sidechainModule).
class HostSidechainInput
{
public:
    virtual ~HostSidechainInput() = default;

    // Whether it takes them now (its "Direct SC" is on).
    virtual bool takesHostSidechain() const = 0;
    // One sub-block of the host's sidechain (a mono module takes left only).
    virtual void feedHostSidechain (float* left, float* right, int n) = 0;
};
